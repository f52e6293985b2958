#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace vantorel {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);
std::string ReplaceAllNoCase(std::string_view text, std::string_view from, std::string_view to);

// Splits at a one-character delimiter after trimming and collapsing each doubled delimiter once:
// "a;;b" gives a and b, "a;" gives a, ";a" gives an empty element and a.
std::vector<std::string> Split(char delimiter, std::string_view text);

// The lines of a text file as a text-file reader sees them: CR LF, LF and a lone CR each end a
// line, and a last line without a line break still counts.
std::vector<std::string> TextLines(std::string_view text);

// Appends `line` to `out` with each `%name%` that `lookup` knows replaced, scanning left to
// right. Replacement values are not scanned again, and an unknown `%word%` stays as written
// (its closing `%` may still open the next word).
using PercentLookup = std::function<std::optional<std::string_view>(std::string_view name)>;
void ReplacePercentWords(std::string_view line, const PercentLookup& lookup, std::string& out);

// Strict decimal integer of the whole trimmed text: one optional sign, digits only, within the
// range of long long.
std::optional<long long> ParseInteger(std::string_view text);
// 0 is false, any other integer true, "true"/"false" in any case; anything else is no boolean.
std::optional<bool> ParseBool(std::string_view text);

// A text file's bytes as UTF-8: a UTF-8 byte-order mark dropped, UTF-16 (either byte order, told
// by its byte-order mark) decoded, anything else kept as it is. nullopt for broken UTF-16.
std::optional<std::string> DecodeText(std::string_view bytes);
// Windows-1251 (the Cyrillic code page of older language files) as UTF-8.
std::string Cp1251ToUtf8(std::string_view bytes);

// The text with & < > " written as entities, for a value placed in HTML or XML markup (between
// tags or inside a double-quoted attribute).
std::string MarkupEscape(std::string_view text);

// MD5 of the bytes of the text as 32 hexadecimal digits.
std::string Md5Hex(std::string_view text, bool upperCase);

}  // namespace vantorel
