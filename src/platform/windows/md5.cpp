#include "platform/md5.h"

#include <bcrypt.h>
#include <windows.h>

namespace vantorel {

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    // The algorithm provider is opened once: it is the costly part, and safe to share.
    static const BCRYPT_ALG_HANDLE md5 = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        return BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0) == 0
                   ? handle
                   : nullptr;
    }();
    if (md5) {
        BCryptHash(md5, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), digest.data(), 16);
    }
    return digest;
}

}  // namespace vantorel
