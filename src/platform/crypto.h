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
// Fills `out` from the system's random source; false when it gives nothing.
bool RandomBytes(std::uint8_t* out, std::size_t count);
// Whole days until the first certificate of a PEM text ends (negative once it has); nullopt when
// the text holds no certificate that can be read.
std::optional<int> CertificateDaysLeft(const std::string& pem);

}  // namespace vantorel
