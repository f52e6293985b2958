#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Digests, random bytes and certificate dates come from the system's own crypto library
// (libcrypto on Linux, CNG and CryptoAPI on Windows) rather than hand-made copies.

std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes);
std::array<std::uint8_t, 32> Sha256Digest(std::string_view bytes);
std::array<std::uint8_t, 64> Sha512Digest(std::string_view bytes);
// Fills `out` from the system's random source; false when it gives nothing.
bool RandomBytes(std::uint8_t* out, std::size_t count);
// Whole days until the first certificate of a PEM text ends (negative once it has); nullopt when
// the text holds no certificate that can be read.
std::optional<int> CertificateDaysLeft(const std::string& pem);

// The SHA-512 form of crypt(3) ("$6$<salt>$<hash>", 5000 rounds) that servers check passwords
// against, for systems whose C library has no crypt(3). `salt` is cut to its 16 first
// characters; it should be drawn from "./0-9A-Za-z".
std::string Sha512Crypt(std::string_view password, std::string_view salt);

}  // namespace vantorel
