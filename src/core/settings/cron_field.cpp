/*
 * Turns one cron time field into a table of flags. The text splits on commas. Each item may end in
 * `/step`, then is `*` (the whole range), a number, or an `a-b` range. Every item marks its values
 * in the same vector, so overlapping items just set a flag twice. One bad item makes the whole
 * field nullopt.
 */
#include "core/settings/cron_field.h"

#include <charconv>

namespace vantorel {

namespace {

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be digits. An empty text, an int overflow or any trailing character
    // fails, and from_chars rejects a leading '+'.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::vector<bool>> ParseCronField(std::string_view text,
                                                const CronFieldRange& range) {
    const int low = range.low, high = range.high;
    // The size is high + 1 so that the index is the value; indices below low stay false.
    std::vector<bool> bits(static_cast<std::size_t>(high + 1), false);
    if (text.empty()) return std::nullopt;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        int step = 1;
        if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
            auto parsed = Number(item.substr(slash + 1));
            // The step may be at most the field's count of values, for example 60 for minutes.
            if (!parsed || *parsed < 1 || *parsed > high - low + 1) return std::nullopt;
            step = *parsed;
            item = item.substr(0, slash);
        }
        int from = low;
        int to = high;
        if (item != "*") {
            const std::size_t dash = item.find('-');
            // A leading '-' as in "-5" leaves the first number empty, and the item fails.
            auto first = Number(item.substr(0, dash));
            if (!first) return std::nullopt;
            from = to = *first;
            if (dash != std::string_view::npos) {
                auto last = Number(item.substr(dash + 1));
                if (!last) return std::nullopt;
                to = *last;
            } else if (step > 1) {
                to = high;  // "5/15" counts from 5 to the end of the range
            }
        }
        if (from < low || to > high || from > to) return std::nullopt;
        // Counting down what is left never passes the largest int, whatever the step.
        for (int value = from;; value += step) {
            bits[static_cast<std::size_t>(value)] = true;
            // For 5/15 in minutes: 5, 20, 35, 50; then 59 - 50 = 9 < 15 ends the loop without
            // computing value + step.
            if (to - value < step) break;
        }
        if (comma == std::string_view::npos) return bits;
        // A trailing comma leaves an empty item, which fails as a number, so "1," is nullopt.
        text = text.substr(comma + 1);
    }
}

}  // namespace vantorel
