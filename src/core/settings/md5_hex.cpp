// Apart from the other text helpers so that a program using only those (the mail program, started
// once per message) does not load the crypto library.
#include <openssl/evp.h>

#include "core/settings/text.h"

namespace vantorel {

std::string Md5Hex(std::string_view text, bool upperCase) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

}  // namespace vantorel
