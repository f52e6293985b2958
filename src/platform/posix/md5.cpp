/*
 * Computes the 16-byte MD5 digest of a byte string with OpenSSL's one-shot EVP_Digest.
 */
#include "platform/md5.h"

#include <openssl/evp.h>

namespace vantorel {

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr);
    return digest;
}

}  // namespace vantorel
