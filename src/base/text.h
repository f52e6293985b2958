#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantorel {

// Removes blanks and control characters (everything up to U+0020) at both ends.
std::string Trim(std::string_view text);

// ASCII case folding: setting and section names are ASCII, and multi-byte UTF-8 must pass through.
std::string Lower(std::string_view text);
std::string Upper(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool ContainsNoCase(std::string_view haystack, std::string_view needle);
// Where `needle` first occurs at or after `from`, ASCII case ignored; npos when it does not.
std::size_t FindNoCase(std::string_view haystack, std::string_view needle, std::size_t from = 0);

}  // namespace vantorel
