#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace vantorel {

// The MD5 digest of the bytes, from the system's own crypto library (libcrypto on Linux, CNG on
// Windows) rather than a hand-made copy of the algorithm.
std::array<std::uint8_t, 16> Md5Digest(std::string_view bytes);

}  // namespace vantorel
