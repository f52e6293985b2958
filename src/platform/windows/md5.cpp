#include "platform/md5.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <bcrypt.h>

namespace vantorel {

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes) {
    std::array<std::uint8_t, 16> digest{};
    // The algorithm provider is opened once: it is the costly part, and may be shared.
    static const BCRYPT_ALG_HANDLE md5 = [] {
        BCRYPT_ALG_HANDLE handle = nullptr;
        return BCryptOpenAlgorithmProvider(&handle, BCRYPT_MD5_ALGORITHM, nullptr, 0) == 0
                   ? handle
                   : nullptr;
    }();
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!md5 || BCryptCreateHash(md5, &hash, nullptr, 0, nullptr, 0, 0) != 0) return digest;
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), 0);
    BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
    return digest;
}

}  // namespace vantorel
