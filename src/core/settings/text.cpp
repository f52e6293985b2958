#include "core/settings/text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <charconv>

namespace vantorel {

namespace {

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
char LowerChar(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                          needle.begin(), needle.end(),
                          [](char a, char b) { return LowerChar(a) == LowerChar(b); });
    return it == haystack.end() ? std::string_view::npos
                                : static_cast<std::size_t>(it - haystack.begin());
}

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

std::string Trim(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return std::string(text.substr(begin, end - begin));
}

std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), LowerChar);
    return out;
}

std::string Upper(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), UpperChar);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerChar(x) == LowerChar(y);
           });
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
    return FindNoCase(haystack, needle, 0) != std::string_view::npos;
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    return ReplaceWith(text, from, to, [](std::string_view h, std::string_view n, std::size_t p) {
        return h.find(n, p);
    });
}

std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to) {
    return ReplaceWith(text, from, to, FindNoCase);
}

std::vector<std::string> Split(char delimiter, std::string_view text) {
    const char doubled[] = {delimiter, delimiter};
    std::string rest = ReplaceAll(Trim(text), std::string_view(doubled, 2), {&delimiter, 1});
    std::vector<std::string> parts;
    std::string_view view = rest;
    while (!view.empty()) {
        std::size_t cut = view.find(delimiter);
        parts.emplace_back(view.substr(0, cut));
        view = cut == std::string_view::npos ? std::string_view() : view.substr(cut + 1);
    }
    return parts;
}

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
    std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    if (digits.empty()) return std::nullopt;
    long long value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return negative ? -value : value;
}

std::optional<bool> ParseBool(std::string_view text) {
    if (EqualsNoCase(text, "true")) return true;
    if (EqualsNoCase(text, "false")) return false;
    auto number = ParseInteger(text);
    if (!number) return std::nullopt;
    return *number != 0;
}

std::string Md5Hex(std::string_view text, bool upperCase) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += digits[digest[i] >> 4];
        out += digits[digest[i] & 15];
    }
    return out;
}

}  // namespace vantorel
