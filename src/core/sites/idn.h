#pragma once

#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel {

// Outcome of a Punycode conversion. The numbers are stable: callers and tests compare them.
enum class PunyResult : int { Success = 0, BadInput = 1, BigOutput = 2, Overflow = 3 };

struct PunyEncoded {
    PunyResult result;
    std::string ascii;  // empty unless result is Success
};

struct PunyDecoded {
    PunyResult result;
    std::u16string units;  // empty unless result is Success
};

// Punycode (RFC 3492: base 36, tmin 1, tmax 26, skew 38, damp 700, bias 72, n 128, delimiter
// "-") over the code points of the UTF-16 text: a surrogate pair is one code point (up to
// 0x10FFFF), a lone surrogate is BadInput, and intermediate values may use 32 bits before they
// count as Overflow. Digits are written in lower case; the decoder takes both cases and refuses
// what no encoder writes (a surrogate). `maxLength`
// bounds the output (BigOutput beyond it).
PunyEncoded PunyEncode(std::u16string_view units,
                       std::size_t maxLength = std::numeric_limits<std::size_t>::max());
PunyDecoded PunyDecode(std::string_view ascii,
                       std::size_t maxLength = std::numeric_limits<std::size_t>::max());

// Host names label by label: non-ASCII labels become "xn--" + Punycode, and back. A label that
// cannot be converted stays as it is; empty labels stay empty. Texts are UTF-8.
std::string DomainToAscii(std::string_view name);
std::string DomainToUnicode(std::string_view name);

// UTF-8 <-> UTF-16 at the edges of the conversions; nullopt for malformed input (a broken byte
// sequence, a lone surrogate).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);
std::optional<std::string> Utf16ToUtf8(std::u16string_view units);

}  // namespace vantorel
