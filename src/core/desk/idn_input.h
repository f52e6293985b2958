#pragma once

#include <string>
#include <string_view>

namespace vantorel {

// What the converter window shows for a host name typed by the user, already trimmed and
// lower-cased (UTF-8): commas stand for dots, blanks go, a trailing "-" or "." (twice) and a
// leading one are dropped; a name with "xn--" is turned into its readable form, any other into
// its ASCII form. Empty when nothing is left to convert.
std::string ConvertTypedHost(std::string_view lowered);

}  // namespace vantorel
