#include "platform/text_codec.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/windows/wide.h"

namespace vantorel {

namespace {

// UTF-16's code page numbers, which MultiByteToWideChar does not take: converted here.
constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;

// The code page of an encoding name: "UTF-8", "CP1251", "windows-1251", "ISO-8859-5"; 0 for a
// name Windows has no code page for.
UINT CodePage(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "utf-8" || name == "utf8") return CP_UTF8;
    if (name == "utf-16le") return kUtf16Le;
    if (name == "utf-16be") return kUtf16Be;
    auto number = [](std::string_view digits) -> UINT {
        UINT value = 0;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        return error == std::errc() && end == digits.data() + digits.size() ? value : 0;
    };
    for (std::string_view prefix : {"cp", "windows-", "ibm"}) {
        if (name.rfind(prefix, 0) == 0) return number(std::string_view(name).substr(prefix.size()));
    }
    if (name.rfind("iso-8859-", 0) == 0) {
        const UINT part = number(std::string_view(name).substr(9));
        return part >= 1 && part <= 15 ? 28590 + part : 0;
    }
    if (name == "koi8-r") return 20866;
    if (name == "koi8-u") return 21866;
    return 0;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at `at`, 0 for a byte that starts none.
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at) {
    const auto byte = [&](std::size_t i) {
        return at + i < bytes.size() ? static_cast<unsigned char>(bytes[at + i]) : 0u;
    };
    const unsigned lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned low = 0x80, high = 0xBF;  // the range of the byte after the lead
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

// UTF-16 of either byte order; a last odd byte (a cut character) is marked.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::wstring wide(bytes.size() / 2, L'\0');
    for (std::size_t i = 0; i < wide.size(); ++i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        wide[i] = static_cast<wchar_t>(bigEndian ? first << 8 | second : second << 8 | first);
    }
    std::string out = Utf8(wide);
    if (bytes.size() % 2 != 0) out += kReplacement;
    return out;
}

// UTF-8 as it stands, each byte that starts no character marked: the same on every Windows
// (Wine's converter swallows what follows a cut sequence at the end).
std::string ScrubUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const std::size_t length = Utf8SequenceAt(bytes, at);
        if (length == 0) {
            out += kReplacement;
            ++at;
        } else {
            out.append(bytes.substr(at, length));
            at += length;
        }
    }
    return out;
}

}  // namespace

std::string SystemEncoding() {
    return "CP" + std::to_string(GetACP());
}

std::string WindowsCodePage() {
    return SystemEncoding();
}

std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding) {
    const UINT codePage = CodePage(encoding.empty() ? SystemEncoding() : encoding);
    if (codePage == kUtf16Le || codePage == kUtf16Be)
        return Utf16ToUtf8(bytes, codePage == kUtf16Be);
    std::string out;
    if (codePage == 0 || !IsValidCodePage(codePage)) {
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += kReplacement;
        }
        return out;
    }
    if (bytes.empty()) return out;
    if (codePage == CP_UTF8) return ScrubUtf8(bytes);
    // Without MB_ERR_INVALID_CHARS, what cannot be converted becomes U+FFFD (or the code page's
    // default character) and the rest of the text stays.
    const int size =
        MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), wide.data(),
                        size);
    return Utf8(wide);
}

}  // namespace vantorel
