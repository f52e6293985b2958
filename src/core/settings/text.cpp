/*
 * String helpers for the settings code: replacing, splitting into fields and lines, expanding
 * %name% words, strict parsing of numbers and flags, decoding text files to UTF-8, and escaping
 * for markup. ReplaceAll and ReplaceAllNoCase share one scanner and differ only in the find
 * function they pass it. DecodeText and Cp1251ToUtf8 both produce UTF-8 through one encoder. No
 * state is kept between calls.
 */
#include "core/settings/text.h"

#include <algorithm>
#include <charconv>

namespace vantorel {

namespace {

// Scanning resumes after each hit, so inserted text is never searched again and overlapping
// matches count once: replacing "aa" with "b" in "aaa" gives "ba". An empty pattern would match at
// every position without ever advancing, so it returns the text unchanged.
template <typename Find>
std::string ReplaceWith(std::string_view text, std::string_view from, std::string_view to,
                        Find find) {
    if (from.empty()) return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    for (std::size_t hit; (hit = find(text, from, pos)) != std::string_view::npos;
         pos = hit + from.size()) {
        out.append(text.substr(pos, hit - pos));
        out.append(to);
    }
    out.append(text.substr(pos));
    return out;
}

}  // namespace

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return ReplaceWith(text, from, to, [](std::string_view h, std::string_view n, std::size_t p) {
        return h.find(n, p);
    });
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    return ReplaceWith(text, from, to, [](std::string_view h, std::string_view n, std::size_t p) {
        return FindNoCase(h, n, p);
    });
}

std::vector<std::string> Split(char delimiter, std::string_view text) {
    const char doubled[] = {delimiter, delimiter};
    // One pass, so runs of three collapse only partly: "a;;;b" becomes "a;;b" and splits into "a",
    // "", "b".
    std::string rest = ReplaceAll(Trim(text), std::string_view(doubled, 2), {&delimiter, 1});
    std::vector<std::string> parts;
    std::string_view view = rest;
    while (!view.empty()) {
        std::size_t cut = view.find(delimiter);
        parts.emplace_back(view.substr(0, cut));
        // After the last delimiter the view becomes empty and the loop ends, so a trailing
        // delimiter adds no empty element.
        view = cut == std::string_view::npos ? std::string_view() : view.substr(cut + 1);
    }
    return parts;
}

// "a\r\n\nb" gives "a", "", "b": the CR LF pair ends one line, and the second LF ends an empty
// one. An empty text gives no lines.
std::vector<std::string> TextLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

// For an unknown word, the text is copied up to but not including its closing '%', and scanning
// restarts there. With only y known, "%x%y%" gives "%x" followed by y's value. A '%' with no
// partner is copied by the final append.
void ReplacePercentWords(std::string_view line, const PercentLookup& lookup, std::string& out) {
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t open = line.find('%', pos);
        if (open == std::string_view::npos) break;
        std::size_t close = line.find('%', open + 1);
        if (close == std::string_view::npos) break;
        std::optional<std::string_view> value = lookup(line.substr(open + 1, close - open - 1));
        if (!value) {
            out.append(line.substr(pos, close - pos));
            pos = close;
            continue;
        }
        out.append(line.substr(pos, open - pos));
        out.append(*value);
        pos = close + 1;
    }
    out.append(line.substr(pos));
}

std::optional<long long> ParseInteger(std::string_view text) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    // from_chars takes a minus sign itself (and so reaches LLONG_MIN without overflow), but no
    // plus sign: one leading plus is dropped here, and what follows must be a bare digit.
    const bool plus = !digits.empty() && digits[0] == '+';
    if (plus) digits.remove_prefix(1);
    const std::size_t first = !plus && !digits.empty() && digits[0] == '-' ? 1 : 0;
    // Rejects an empty text, a lone sign, "+-5" and "+ 5": after the optional sign, the next
    // character must be a digit.
    if (digits.size() <= first || digits[first] < '0' || digits[first] > '9') return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of range ("9223372036854775808") gives an error, and trailing characters ("12a") stop
    // short of the end; both give nullopt.
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// The words are compared untrimmed but numbers are trimmed by ParseInteger, so " 2 " is true while
// " true" is no boolean.
std::optional<bool> ParseBool(std::string_view text) {
    if (EqualsNoCase(text, "true")) return true;
    if (EqualsNoCase(text, "false")) return false;
    auto number = ParseInteger(text);
    if (!number) return std::nullopt;
    return *number != 0;
}

namespace {

// Emits 1 to 4 bytes depending on the code point. U+0410 is 0x410: 0xC0|(0x410>>6) gives 0xD0, and
// 0x80|(0x410&0x3F) gives 0x90.
void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out += static_cast<char>(point);
    } else if (point < 0x800) {
        out += static_cast<char>(0xC0 | (point >> 6));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        out += static_cast<char>(0xE0 | (point >> 12));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (point >> 18));
        out += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (point & 0x3F));
    }
}

}  // namespace

// A UTF-8 byte-order mark is checked first, because it is three bytes long and would never match
// the two-byte UTF-16 tests.
std::optional<std::string> DecodeText(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") return std::string(bytes.substr(3));
    const bool little = bytes.substr(0, 2) == "\xFF\xFE", big = bytes.substr(0, 2) == "\xFE\xFF";
    if (!little && !big) return std::string(bytes);
    // Byte pairs are read from offset 2 past the mark, so an odd total length cannot be UTF-16. A
    // text holding only a mark decodes to an empty string.
    if (bytes.size() % 2 != 0) return std::nullopt;
    auto unit = [&](std::size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return little ? (b << 8 | a) : (a << 8 | b);
    };
    std::string out;
    for (std::size_t i = 2; i < bytes.size(); i += 2) {
        char32_t point = unit(i);
        // A low surrogate with no high surrogate before it is broken UTF-16.
        if (point >= 0xDC00 && point <= 0xDFFF) return std::nullopt;
        if (point >= 0xD800 && point <= 0xDBFF) {
            // The low unit occupies bytes i+2 and i+3, so i+3 must still be inside the text.
            // Example: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 = 0x1F600.
            if (i + 3 >= bytes.size()) return std::nullopt;
            const char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF) return std::nullopt;
            point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        }
        AppendUtf8(out, point);
    }
    return out;
}

std::string Cp1251ToUtf8(std::string_view bytes) {
    // 0x80-0xBF are scattered; 0xC0-0xFF are the Cyrillic alphabet U+0410-U+044F in order.
    static constexpr char16_t kHigh[64] = {
        0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
        0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0xFFFD, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
        0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
        0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
        0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457};
    // Each byte of 0x80 or above widens to two or three UTF-8 bytes; the reserve covers the
    // two-byte case.
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else if (byte < 0xC0) {
            AppendUtf8(out, kHigh[byte - 0x80]);
        } else {
            AppendUtf8(out, 0x0410 + (byte - 0xC0));
        }
    }
    return out;
}

// Each character is escaped on its own, so existing entities are escaped again: "&lt;" becomes
// "&amp;lt;". Single quotes pass unchanged.
std::string MarkupEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace vantorel
