/*
 * Computes a "$6$" password hash from a password and a salt with repeated SHA-512 digests. Bytes
 * views a digest as text, and Stretched repeats one to a wanted length. Sha512Crypt mixes key,
 * salt and digests, runs 5000 rounds and encodes the final 64 bytes with a 64-character alphabet.
 */
#include <cstddef>

#include "platform/crypto.h"

namespace vantorel {

namespace {

using Digest = std::array<std::uint8_t, 64>;

std::string_view Bytes(const Digest& digest) {
    return {reinterpret_cast<const char*>(digest.data()), digest.size()};
}

// `digest` repeated and cut to `length` bytes.
std::string Stretched(const Digest& digest, std::size_t length) {
    std::string out;
    while (out.size() < length)
        out.append(Bytes(digest).substr(0, length - out.size()));
    return out;
}

}  // namespace

std::string Sha512Crypt(std::string_view password, std::string_view salt) {
    // Only the first 16 salt bytes count, and only they appear in the output.
    salt = salt.substr(0, 16);
    const std::string key(password);
    const Digest alternate = Sha512Digest(key + std::string(salt) + key);
    std::string text = key + std::string(salt) + Stretched(alternate, key.size());
    // Appends one piece per bit of the key length, low bit first. Length 5 (binary 101) appends
    // alternate, key, alternate; an empty key appends nothing.
    for (std::size_t bits = key.size(); bits > 0; bits >>= 1)
        text += (bits & 1) ? std::string(Bytes(alternate)) : key;
    Digest digest = Sha512Digest(text);

    std::string keyRepeated;
    for (std::size_t i = 0; i < key.size(); ++i)
        keyRepeated += key;
    const std::string keyBytes = Stretched(Sha512Digest(keyRepeated), key.size());
    std::string saltRepeated;
    // digest[0] is 0 to 255, so the salt is repeated 16 to 271 times.
    for (int i = 0; i < 16 + digest[0]; ++i)
        saltRepeated += salt;
    const std::string saltBytes = Stretched(Sha512Digest(saltRepeated), salt.size());

    for (int round = 0; round < 5000; ++round) {
        // Odd rounds begin with keyBytes and end with the digest, and even rounds the other way
        // round. The salt is added unless the round is a multiple of 3, and the key unless it is a
        // multiple of 7.
        std::string step = (round & 1) ? keyBytes : std::string(Bytes(digest));
        if (round % 3) step += saltBytes;
        if (round % 7) step += keyBytes;
        step += (round & 1) ? std::string(Bytes(digest)) : keyBytes;
        digest = Sha512Digest(step);
    }

    // The digest's bytes in the order the format gives them, six bits to a character.
    static constexpr char kAlphabet[] =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    static constexpr std::uint8_t kOrder[21][3] = {
        {0, 21, 42},  {22, 43, 1},  {44, 2, 23},  {3, 24, 45},  {25, 46, 4},  {47, 5, 26},
        {6, 27, 48},  {28, 49, 7},  {50, 8, 29},  {9, 30, 51},  {31, 52, 10}, {53, 11, 32},
        {12, 33, 54}, {34, 55, 13}, {56, 14, 35}, {15, 36, 57}, {37, 58, 16}, {59, 17, 38},
        {18, 39, 60}, {40, 61, 19}, {62, 20, 41},
    };
    std::string out = "$6$" + std::string(salt) + "$";
    auto encode = [&](std::uint32_t value, int characters) {
        for (int i = 0; i < characters; ++i, value >>= 6)
            out += kAlphabet[value & 0x3F];
    };
    // Each group of three bytes gives four characters, lowest six bits first. The 21 groups give
    // 84 characters and the last byte two more, 86 in all.
    for (const auto& group : kOrder)
        encode((digest[group[0]] << 16) | (digest[group[1]] << 8) | digest[group[2]], 4);
    encode(digest[63], 2);
    return out;
}

}  // namespace vantorel
