#include "platform/text_codec.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>

namespace vantorel {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

std::string SystemEncoding() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!locale) return "UTF-8";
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
        for (char c : bytes) {
            if (static_cast<unsigned char>(c) < 0x80)
                out += c;
            else
                out += kReplacement;
        }
        return out;
    }
    out.reserve(bytes.size() + bytes.size() / 4);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char buffer[16384];
    while (inLeft > 0) {
        char* outPtr = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t done = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, sizeof buffer - outLeft);
        if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        // An invalid or cut sequence: mark it and go on after its first byte.
        out += kReplacement;
        ++in;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

}  // namespace vantorel
