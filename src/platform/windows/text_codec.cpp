#include "platform/text_codec.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/windows/wide.h"

namespace vantorel {

namespace {

// The code page of an encoding name: "UTF-8", "CP1251", "windows-1251", "ISO-8859-5"; 0 for a
// name Windows has no code page for.
UINT CodePage(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "utf-8" || name == "utf8") return CP_UTF8;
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

}  // namespace

std::string SystemEncoding() {
    return "CP" + std::to_string(GetACP());
}

std::string WindowsCodePage() {
    return SystemEncoding();
}

std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding) {
    const UINT codePage = CodePage(encoding.empty() ? SystemEncoding() : encoding);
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
