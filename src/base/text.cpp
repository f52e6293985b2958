/*
 * ASCII-only text helpers for settings, section names and the hosts file. Every case-insensitive
 * function here folds through LowerChar or UpperChar, which change only A-Z and a-z, so the bytes
 * of multi-byte UTF-8 pass through unchanged. ContainsNoCase is FindNoCase from position 0, and
 * Trim copies out the span left between blank runs at both ends.
 */
#include "base/text.h"

#include <algorithm>

namespace vantorel {

namespace {

// The cast to unsigned char keeps bytes 0x80 and above, the parts of UTF-8 characters, from
// turning negative and being taken for blanks.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}
char LowerChar(char c) {
    // Upper and lower ASCII letters differ by 32, so 'A' (65) becomes 'a' (97).
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

}  // namespace

std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
    // An empty needle matches at `from` itself, as std::string_view::find does: from 3 in "abc"
    // gives 3, and from 4 gives npos.
    if (needle.empty()) return from <= haystack.size() ? from : std::string_view::npos;
    // Without this check, the iterator arithmetic below would point past the end of the haystack.
    if (from > haystack.size()) return std::string_view::npos;
    auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                          needle.begin(), needle.end(),
                          [](char a, char b) { return LowerChar(a) == LowerChar(b); });
    return it == haystack.end() ? std::string_view::npos
                                : static_cast<std::size_t>(it - haystack.begin());
}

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

// The sizes are compared first because std::equal with three iterators reads as many characters of
// b as a has.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return LowerChar(x) == LowerChar(y);
           });
}

bool ContainsNoCase(std::string_view haystack, std::string_view needle) {
    return FindNoCase(haystack, needle, 0) != std::string_view::npos;
}

}  // namespace vantorel
