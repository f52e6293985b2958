// Apart from the other text helpers so that a program using only those (the mail program, started
// once per message) does not load the crypto library.
#include "core/settings/text.h"
#include "platform/crypto.h"

namespace vantorel {

std::string Md5Hex(std::string_view text, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (std::uint8_t byte : Md5Digest(text)) {
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

}  // namespace vantorel
