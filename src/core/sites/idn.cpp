/*
 * Converts host names between Unicode and the ASCII "xn--" form label by label, and text between
 * UTF-8 and UTF-16. DomainToAscii passes UTF-8 through Utf8ToUtf16 into PunyEncode, which works on
 * the code points from CodePoints. DomainToUnicode passes a label through PunyDecode and out again
 * through Utf16ToUtf8. The encoder and decoder share Threshold and Adapt, so both walk the same
 * sequence of variable-length integers. Failures come back as a PunyResult or nullopt, and the
 * domain functions answer them by keeping the label unchanged.
 */
#include "core/sites/idn.h"

#include <cstdint>
#include <vector>

#include "core/settings/text.h"

namespace vantorel {

namespace {

constexpr std::uint32_t kBase = 36, kTMin = 1, kTMax = 26, kSkew = 38, kDamp = 700;
constexpr std::uint32_t kInitialBias = 72, kInitialN = 128;
// The largest code point, and the bound of every intermediate value (RFC 3492's maxint).
constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;
constexpr std::uint32_t kMaxValue = 0xFFFFFFFF;
constexpr char kDelimiter = '-';
constexpr std::string_view kAcePrefix = "xn--";

// Values 0 to 25 become 'a' to 'z', and 26 to 35 become '0' to '9', so 27 becomes '1'. The encoder
// only passes values below kBase.
char EncodeDigit(std::uint32_t digit) {
    return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

// Accepts upper case as well. Any other character gives kBase, which PunyDecode refuses as
// BadInput.
std::uint32_t DecodeDigit(char c) {
    if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0') + 26;
    if (c >= 'a' && c <= 'z') return static_cast<std::uint32_t>(c - 'a');
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint32_t>(c - 'A');
    return kBase;
}

// Clamps k - bias into tmin..tmax. With bias 72, k 36 gives 1, k 80 gives 8 and k 108 gives 26. A
// digit below this threshold ends an integer.
std::uint32_t Threshold(std::uint32_t k, std::uint32_t bias) {
    if (k <= bias) return kTMin;
    if (k >= bias + kTMax) return kTMax;
    return k - bias;
}

// The first delta is damped by 700 and later ones are halved, then the result is scaled by delta /
// points. Points is handled + 1 or length + 1, so it is never zero. A first delta of 124 with one
// point gives bias 0.
std::uint32_t Adapt(std::uint32_t delta, std::uint32_t points, bool first) {
    delta = first ? delta / kDamp : delta / 2;
    delta += delta / points;
    std::uint32_t k = 0;
    for (; delta > ((kBase - kTMin) * kTMax) / 2; k += kBase)
        delta /= kBase - kTMin;
    return k + (kBase - kTMin + 1) * delta / (delta + kSkew);
}

// UTF-16 units as code points (a surrogate pair is one); nullopt for a lone surrogate.
std::optional<std::u32string> CodePoints(std::u16string_view units) {
    std::u32string points;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t cp = units[i];
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            // A high surrogate must be followed by a low one. For example, D83D DE00 combines to
            // 0x1F600, and the index then steps past the low unit.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        points += cp;
    }
    return points;
}

}  // namespace

// Basic code points (below 0x80) are copied first, then a delimiter if there were any, then each
// larger code point as a delta in ascending code-point order. For example, "ü" (0xFC) gives delta
// (0xFC - 128) * 1 = 124, which is written with thresholds 1, 1, 26 as the digits 19, 3, 0, giving
// "tda".
PunyEncoded PunyEncode(std::u16string_view units, std::size_t maxLength) {
    const std::optional<std::u32string> points = CodePoints(units);
    if (!points) return {PunyResult::BadInput, {}};
    std::string out;
    for (char32_t point : *points) {
        if (point >= 0x80) continue;
        if (out.size() >= maxLength) return {PunyResult::BigOutput, {}};
        out += static_cast<char>(point);
    }
    const std::uint32_t basicCount = static_cast<std::uint32_t>(out.size());
    std::uint32_t handled = basicCount;
    if (basicCount > 0) {
        if (out.size() >= maxLength) return {PunyResult::BigOutput, {}};
        out += kDelimiter;
    }
    std::uint32_t n = kInitialN, delta = 0, bias = kInitialBias;
    while (handled < points->size()) {
        std::uint32_t m = kMaxCodePoint;
        for (char32_t point : *points) {
            if (point >= n && point < m) m = point;
        }
        // Tests whether (m - n) * (handled + 1) would push delta past 32 bits before adding it.
        if (m - n > (kMaxValue - delta) / (handled + 1)) return {PunyResult::Overflow, {}};
        delta += (m - n) * (handled + 1);
        n = m;
        for (char32_t point : *points) {
            // Each smaller code point that is already handled adds one position to delta. A wrap
            // to 0 counts as overflow.
            if (point < n && ++delta == 0) return {PunyResult::Overflow, {}};
            if (point != n) continue;
            std::uint32_t q = delta;
            // Digits at or above the threshold carry the number on; the first digit below the
            // threshold ends it.
            for (std::uint32_t k = kBase;; k += kBase) {
                if (out.size() >= maxLength) return {PunyResult::BigOutput, {}};
                std::uint32_t t = Threshold(k, bias);
                if (q < t) break;
                out += EncodeDigit(t + (q - t) % (kBase - t));
                q = (q - t) / (kBase - t);
            }
            out += EncodeDigit(q);
            bias = Adapt(delta, handled + 1, handled == basicCount);
            delta = 0;
            ++handled;
        }
        ++delta;
        ++n;
    }
    return {PunyResult::Success, std::move(out)};
}

// The basic part is everything before the last delimiter. Each integer i then gives both a step
// and a place: n grows by i / length and the point is inserted at i % length. For example, "tda"
// reads 19 + 3*35 + 0*1225 = 124 with length 1, so 252 (U+00FC) is inserted at 0.
PunyDecoded PunyDecode(std::string_view ascii, std::size_t maxLength) {
    const std::size_t last = ascii.rfind(kDelimiter);
    const std::size_t basicCount = last == std::string_view::npos ? 0 : last;
    if (basicCount > maxLength) return {PunyResult::BigOutput, {}};
    std::u32string points;
    for (std::size_t j = 0; j < basicCount; ++j) {
        if (static_cast<unsigned char>(ascii[j]) >= 0x80) return {PunyResult::BadInput, {}};
        points += static_cast<char32_t>(ascii[j]);
    }
    std::uint32_t n = kInitialN, i = 0, bias = kInitialBias;
    for (std::size_t in = basicCount > 0 ? basicCount + 1 : 0; in < ascii.size();) {
        const std::uint32_t oldI = i;
        std::uint32_t w = 1;
        for (std::uint32_t k = kBase;; k += kBase) {
            if (in >= ascii.size()) return {PunyResult::BadInput, {}};
            const std::uint32_t digit = DecodeDigit(ascii[in++]);
            if (digit >= kBase) return {PunyResult::BadInput, {}};
            // Both checks test the multiplication before doing it, so no 32-bit value wraps.
            if (digit > (kMaxValue - i) / w) return {PunyResult::Overflow, {}};
            i += digit * w;
            const std::uint32_t t = Threshold(k, bias);
            if (digit < t) break;
            if (w > kMaxValue / (kBase - t)) return {PunyResult::Overflow, {}};
            w *= kBase - t;
        }
        const auto length = static_cast<std::uint32_t>(points.size()) + 1;
        bias = Adapt(i - oldI, length, oldI == 0);
        if (i / length > kMaxCodePoint - n) return {PunyResult::Overflow, {}};
        n += i / length;
        i %= length;
        // Surrogates are no characters: no encoder writes one.
        if (n >= 0xD800 && n <= 0xDFFF) return {PunyResult::BadInput, {}};
        // This bound counts code points, not UTF-16 units.
        if (points.size() >= maxLength) return {PunyResult::BigOutput, {}};
        points.insert(points.begin() + i, static_cast<char32_t>(n));
        ++i;
    }
    std::u16string out;
    for (char32_t point : points) {
        if (point >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((point - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(point);
        }
    }
    return {PunyResult::Success, std::move(out)};
}

namespace {

// Splits at every dot, keeping empty labels, so that joining gives the name back.
std::vector<std::string_view> Labels(std::string_view name) {
    // "a..b" gives "a", "", "b", and "" gives one empty label. At the last label dot is npos, and
    // substr clamps the count to the rest of the name.
    std::vector<std::string_view> labels;
    for (std::size_t from = 0;;) {
        std::size_t dot = name.find('.', from);
        labels.push_back(name.substr(from, dot - from));
        if (dot == std::string_view::npos) return labels;
        from = dot + 1;
    }
}

template <typename Convert>
std::string MapLabels(std::string_view name, Convert convert) {
    std::string out;
    bool first = true;
    for (std::string_view label : Labels(name)) {
        if (!first) out += '.';
        first = false;
        out += convert(label);
    }
    return out;
}

}  // namespace

// Labels that are empty, not valid UTF-8, unencodable or all ASCII come back unchanged; others
// become, for example, "xn--tda" for "ü". Letter case is kept as written.
std::string DomainToAscii(std::string_view name) {
    return MapLabels(name, [](std::string_view label) -> std::string {
        if (label.empty()) return {};
        std::optional<std::u16string> units = Utf8ToUtf16(label);
        if (!units) return std::string(label);
        PunyEncoded encoded = PunyEncode(*units);
        // An ASCII-only label encodes as itself plus the delimiter.
        if (encoded.result != PunyResult::Success || encoded.ascii.size() == units->size() + 1) {
            return std::string(label);
        }
        return std::string(kAcePrefix) + encoded.ascii;
    });
}

// A label holding the prefix anywhere, in any case, is decoded with every occurrence of the prefix
// removed. The result is used only if decoding succeeded and changed the length.
std::string DomainToUnicode(std::string_view name) {
    return MapLabels(name, [](std::string_view label) -> std::string {
        if (!ContainsNoCase(label, kAcePrefix)) return std::string(label);
        const std::string rest = ReplaceAllNoCase(label, kAcePrefix, "");
        PunyDecoded decoded = PunyDecode(rest);
        if (decoded.result == PunyResult::Success && decoded.units.size() != rest.size()) {
            if (std::optional<std::string> text = Utf16ToUtf8(decoded.units)) return *text;
        }
        // A label that cannot be converted stays as it was, prefix included.
        return std::string(label);
    });
}

// The lead byte's high bits choose one to four bytes. Overlong forms below min (such as C0 80),
// values above 0x10FFFF and surrogates are refused. For example, C3 A9 gives (0x03 << 6) | 0x29 =
// 0xE9.
std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t extra;
        std::uint32_t cp, min;
        if (lead < 0x80) {
            extra = 0, cp = lead, min = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, cp = lead & 0x1Fu, min = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, cp = lead & 0x0Fu, min = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, cp = lead & 0x07u, min = 0x10000;
        } else {
            return std::nullopt;
        }
        if (extra > text.size() - i - 1) return std::nullopt;
        for (std::size_t j = 1; j <= extra; ++j) {
            const auto next = static_cast<unsigned char>(text[i + j]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            cp = (cp << 6) | (next & 0x3Fu);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
        i += extra + 1;
    }
    return out;
}

// Applies the surrogate rules of CodePoints, then writes each code point in the shortest of one to
// four bytes chosen by its range.
std::optional<std::string> Utf16ToUtf8(std::u16string_view units) {
    std::string out;
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t cp = units[i];
        if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) {
                return std::nullopt;
            }
            cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00u);
        }
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

}  // namespace vantorel
