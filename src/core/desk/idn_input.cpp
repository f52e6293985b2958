/*
 * Tidies a typed host name, then converts it to its Unicode form or to its ASCII form.
 */
#include "core/desk/idn_input.h"

#include "core/settings/text.h"
#include "core/sites/idn.h"

namespace vantorel {

std::string ConvertTypedHost(std::string_view lowered) {
    std::string text = ReplaceAll(ReplaceAll(lowered, ",", "."), " ", "");
    const auto separator = [](char c) { return c == '-' || c == '.'; };
    // At most two trailing separators go, but only one leading one. Example: ".a.b-." becomes
    // "a.b".
    for (int pass = 0; pass < 2; ++pass) {
        if (!text.empty() && separator(text.back())) text.pop_back();
    }
    if (!text.empty() && separator(text.front())) text.erase(0, 1);
    if (text.empty()) return {};
    // The "xn--" test ignores case and looks at the whole name, so one encoded label turns the
    // entire name to Unicode.
    return ContainsNoCase(text, "xn--") ? DomainToUnicode(text) : DomainToAscii(text);
}

}  // namespace vantorel
