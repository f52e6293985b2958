#include "tools/cron/schedule.h"

#include <charconv>
#include <vector>

namespace vantorel::tools {

namespace {

std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// Sets bits low..high of one field; false when the text is not a valid field of that range.
bool ParseField(std::string_view text, int low, int high, std::vector<bool>& bits) {
    bits.assign(static_cast<std::size_t>(high + 1), false);
    if (text.empty()) return false;
    while (true) {
        const std::size_t comma = text.find(',');
        std::string_view item = text.substr(0, comma);
        int step = 1;
        if (const std::size_t slash = item.find('/'); slash != std::string_view::npos) {
            auto parsed = Number(item.substr(slash + 1));
            if (!parsed || *parsed < 1) return false;
            step = *parsed;
            item = item.substr(0, slash);
        }
        int from = low;
        int to = high;
        if (item != "*") {
            const std::size_t dash = item.find('-');
            auto first = Number(item.substr(0, dash));
            if (!first) return false;
            from = *first;
            to = from;
            if (dash != std::string_view::npos) {
                auto last = Number(item.substr(dash + 1));
                if (!last) return false;
                to = *last;
            } else if (step > 1) {
                to = high;  // "5/15" counts from 5 to the end of the range
            }
        }
        if (from < low || to > high || from > to) return false;
        for (int value = from; value <= to; value += step)
            bits[static_cast<std::size_t>(value)] = true;
        if (comma == std::string_view::npos) return true;
        text = text.substr(comma + 1);
    }
}

template <std::size_t N>
void Copy(const std::vector<bool>& bits, int offset, std::bitset<N>& out) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t at = i + static_cast<std::size_t>(offset);
        out[i] = at < bits.size() && bits[at];
    }
}

}  // namespace

bool CronSchedule::Matches(const std::tm& local) const {
    if (!minutes[static_cast<std::size_t>(local.tm_min)] ||
        !hours[static_cast<std::size_t>(local.tm_hour)] ||
        !months[static_cast<std::size_t>(local.tm_mon + 1)]) {
        return false;
    }
    const bool day = days[static_cast<std::size_t>(local.tm_mday)];
    const bool weekday = weekdays[static_cast<std::size_t>(local.tm_wday)];
    if (!anyDay && !anyWeekday) return day || weekday;
    return day && weekday;
}

std::optional<CronSchedule> ParseSchedule(std::string_view minute, std::string_view hour,
                                          std::string_view day, std::string_view month,
                                          std::string_view weekday, std::string* error) {
    CronSchedule schedule;
    std::vector<bool> bits;
    auto fail = [&](const char* field, std::string_view text, const char* range) {
        if (error) {
            *error = std::string("the ") + field + " field \"" + std::string(text) +
                     "\" is not a cron field of " + range;
        }
        return std::nullopt;
    };
    if (!ParseField(minute, 0, 59, bits)) return fail("minute", minute, "0-59");
    Copy(bits, 0, schedule.minutes);
    if (!ParseField(hour, 0, 23, bits)) return fail("hour", hour, "0-23");
    Copy(bits, 0, schedule.hours);
    if (!ParseField(day, 1, 31, bits)) return fail("day", day, "1-31");
    Copy(bits, 0, schedule.days);
    if (!ParseField(month, 1, 12, bits)) return fail("month", month, "1-12");
    Copy(bits, 0, schedule.months);
    if (!ParseField(weekday, 0, 7, bits)) return fail("weekday", weekday, "0-7");
    if (bits[7]) bits[0] = true;  // 7 is Sunday too
    Copy(bits, 0, schedule.weekdays);
    schedule.anyDay = day.substr(0, 1) == "*";
    schedule.anyWeekday = weekday.substr(0, 1) == "*";
    return schedule;
}

}  // namespace vantorel::tools
