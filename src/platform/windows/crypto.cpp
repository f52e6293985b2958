/*
 * Computes MD5, SHA-256 and SHA-512 digests and random bytes through Windows CNG, and how many
 * days a PEM certificate has left through CryptoAPI. Each digest function opens its algorithm
 * provider once, in a function-local static, and hands it to one templated routine that creates,
 * feeds, finishes and destroys a hash object. Where the provider or the hash object could not be
 * made, the digest comes back as the zero-filled array it started as.
 */
#include "platform/crypto.h"

// windows.h first: the headers after it need its types.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <string>

namespace vantorel {

namespace {

// The algorithm providers are opened once: it is the costly part, and may be shared.
BCRYPT_ALG_HANDLE Provider(LPCWSTR algorithm) {
    BCRYPT_ALG_HANDLE handle = nullptr;
    // BCrypt calls return an NTSTATUS, where 0 means success; on failure the handle is null, which
    // Digest checks.
    return BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0) == 0 ? handle : nullptr;
}

template <std::size_t N>
std::array<std::uint8_t, N> Digest(BCRYPT_ALG_HANDLE algorithm, std::string_view bytes) {
    std::array<std::uint8_t, N> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!algorithm || BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) != 0)
        return digest;
    BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                   static_cast<ULONG>(bytes.size()), 0);
    BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    BCryptDestroyHash(hash);
    return digest;
}

}  // namespace

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes) {
    // The static is initialized once, even with several threads calling, and the provider stays
    // open for the life of the process.
    static const BCRYPT_ALG_HANDLE md5 = Provider(BCRYPT_MD5_ALGORITHM);
    return Digest<16>(md5, bytes);
}

std::array<std::uint8_t, 32> Sha256Digest(std::string_view bytes) {
    static const BCRYPT_ALG_HANDLE sha256 = Provider(BCRYPT_SHA256_ALGORITHM);
    return Digest<32>(sha256, bytes);
}

std::array<std::uint8_t, 64> Sha512Digest(std::string_view bytes) {
    static const BCRYPT_ALG_HANDLE sha512 = Provider(BCRYPT_SHA512_ALGORITHM);
    return Digest<64>(sha512, bytes);
}

bool RandomBytes(std::uint8_t* out, std::size_t count) {
    return BCryptGenRandom(nullptr, out, static_cast<ULONG>(count),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::optional<int> CertificateDaysLeft(const std::string& pem) {
    DWORD size = 0;
    // With no output buffer this call only writes the DER size into `size`, which sizes the buffer
    // for the second call.
    if (!CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                              nullptr, &size, nullptr, nullptr)) {
        return std::nullopt;
    }
    std::string der(size, '\0');
    CryptStringToBinaryA(pem.data(), static_cast<DWORD>(pem.size()), CRYPT_STRING_BASE64HEADER,
                         reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr);
    PCCERT_CONTEXT cert = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size);
    if (!cert) return std::nullopt;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // A FILETIME is a 64-bit count of 100-nanosecond ticks split into two 32-bit halves.
    const auto ticks = [](const FILETIME& time) {
        return static_cast<long long>((static_cast<unsigned long long>(time.dwHighDateTime) << 32) |
                                      time.dwLowDateTime);
    };
    const long long left = ticks(cert->pCertInfo->NotAfter) - ticks(now);
    CertFreeCertificateContext(cert);
    // A day is 10,000,000 ticks a second times 86,400 seconds, and the division truncates toward
    // zero: 36 hours left gives 1, and an expired certificate gives zero or a negative count.
    return static_cast<int>(left / (10'000'000LL * 86'400));
}

}  // namespace vantorel
