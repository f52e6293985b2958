/*
 * Works out text encodings from the POSIX locale and converts bytes to UTF-8 with iconv.
 * WindowsCodePage maps the locale's language to the matching Windows ANSI code page, and
 * SystemEncoding asks the C library for the locale's character set. ConvertToUtf8 uses the given
 * encoding, or SystemEncoding when the given one is empty.
 */
#include "platform/text_codec.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

namespace vantorel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The locale's name as the C library chooses it ("ru_RU.UTF-8"); empty for the C locale.
std::string LocaleName() {
    // Checked in this order because LC_ALL overrides LC_CTYPE, which overrides LANG. A variable
    // that is set but empty is passed over.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) return value;
    }
    return "";
}

}  // namespace

std::string WindowsCodePage() {
    const std::string locale = LocaleName();
    // The language is what precedes the first '_', '.' or '@'. "ru_RU.UTF-8" gives "ru" and
    // CP1251, "zh_TW.Big5" gives "zh" and CP950, and an empty locale gives "" and falls through to
    // CP1252.
    const std::string language = locale.substr(0, locale.find_first_of("_.@"));
    // The languages whose Windows code page is not the Western one (1252).
    static constexpr std::pair<std::string_view, std::string_view> kPages[] = {
        {"be", "CP1251"}, {"bg", "CP1251"}, {"kk", "CP1251"}, {"mk", "CP1251"}, {"ru", "CP1251"},
        {"sr", "CP1251"}, {"uk", "CP1251"}, {"cs", "CP1250"}, {"hr", "CP1250"}, {"hu", "CP1250"},
        {"pl", "CP1250"}, {"ro", "CP1250"}, {"sk", "CP1250"}, {"sl", "CP1250"}, {"sq", "CP1250"},
        {"el", "CP1253"}, {"tr", "CP1254"}, {"az", "CP1254"}, {"he", "CP1255"}, {"ar", "CP1256"},
        {"fa", "CP1256"}, {"ur", "CP1256"}, {"et", "CP1257"}, {"lt", "CP1257"}, {"lv", "CP1257"},
        {"vi", "CP1258"}, {"th", "CP874"},  {"ja", "CP932"},  {"ko", "CP949"},
    };
    for (const auto& [name, page] : kPages) {
        if (language == name) return std::string(page);
    }
    if (language == "zh") {
        const bool traditional =
            locale.find("_TW") != std::string::npos || locale.find("_HK") != std::string::npos;
        return traditional ? "CP950" : "CP936";
    }
    return "CP1252";
}

std::string SystemEncoding() {
    // The empty locale name makes newlocale read the same environment variables. If that fails,
    // UTF-8 is assumed.
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return "UTF-8";
    // The name is copied before freelocale, since the returned text may belong to the locale
    // object.
    std::string name = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    // The C locale calls its encoding ASCII, which every log's plain text already is.
    return name.empty() || name == "ANSI_X3.4-1968" ? "UTF-8" : name;
}

std::string ConvertToUtf8(std::string_view bytes, const std::string& encoding) {
    const std::string from = encoding.empty() ? SystemEncoding() : encoding;
    std::string out;
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter for the encoding, ASCII bytes pass through and every other byte
        // becomes one kReplacement.
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += kReplacement;
        }
        return out;
    }
    out.reserve(bytes.size() + bytes.size() / 4);
    // iconv takes a non-const input pointer but only reads through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[16384];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        // Each call fills at most the 16 KiB buffer, and whatever it produced is appended. E2BIG
        // only means the buffer filled, so the loop calls again with the input that is left.
        const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // An invalid or cut sequence: mark it and go on after its first byte.
        out += kReplacement;
        ++in;
        --inLeft;
        // Resets the converter's shift state so the next byte starts clean.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace vantorel
