/*
 * Wraps OpenSSL's one-shot digest, random-byte and certificate calls behind plain functions. Each
 * function first calls InitCrypto, so any of them may be the first OpenSSL use in the process. The
 * three digests share one template sized to the algorithm's output.
 */
#include "platform/crypto.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace vantorel {

namespace {

// OpenSSL loads its thousands of error texts on first use; nothing here shows them, and in the
// tray panel, which stays up for days, they would take half a megabyte.
void InitCrypto() {
    // A function-local static runs the initialisation once, even when several threads make their
    // first call at the same time; the flag is kept only to force that.
    static const bool ready =
        OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CRYPTO_STRINGS, nullptr) == 1;
    (void)ready;
}

template <std::size_t Size>
std::array<std::uint8_t, Size> Digest(std::string_view bytes, const EVP_MD* algorithm) {
    InitCrypto();
    // Size must equal the algorithm's output length: 16, 32 and 64 bytes for MD5, SHA-256 and
    // SHA-512.
    std::array<std::uint8_t, Size> digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, algorithm, nullptr);
    return digest;
}

}  // namespace

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes) {
    return Digest<16>(bytes, EVP_md5());
}

std::array<std::uint8_t, 32> Sha256Digest(std::string_view bytes) {
    return Digest<32>(bytes, EVP_sha256());
}

std::array<std::uint8_t, 64> Sha512Digest(std::string_view bytes) {
    return Digest<64>(bytes, EVP_sha512());
}

bool RandomBytes(std::uint8_t* out, std::size_t count) {
    InitCrypto();
    return RAND_bytes(out, static_cast<int>(count)) == 1;
}

std::optional<int> CertificateDaysLeft(const std::string& pem) {
    InitCrypto();
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(
        BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_free);
    if (!bio) return std::nullopt;
    std::unique_ptr<X509, decltype(&X509_free)> cert(
        PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr), X509_free);
    if (!cert) return std::nullopt;
    int days = 0, seconds = 0;
    // With a null start time, ASN1_TIME_diff counts from now to notAfter, so an expired
    // certificate gives a negative number. The leftover seconds are dropped: 1 day 23 hours gives
    // 1.
    if (ASN1_TIME_diff(&days, &seconds, nullptr, X509_get0_notAfter(cert.get())) != 1) {
        return std::nullopt;
    }
    return days;
}

}  // namespace vantorel
