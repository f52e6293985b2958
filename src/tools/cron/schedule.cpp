/*
 * Builds a CronSchedule from five field strings through ParseCronField, copying each field's bits
 * into fixed bitsets, and tests a local time against them. Day of month and day of week are
 * combined with AND, unless both are restricted; then they are combined with OR.
 */
#include "tools/cron/schedule.h"

#include <vector>

#include "core/settings/cron_field.h"

namespace vantorel::tools {

namespace {

template <std::size_t N>
void Copy(const std::vector<bool>& bits, int offset, std::bitset<N>& out) {
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t at = i + static_cast<std::size_t>(offset);
        // Bits past the vector's end read as false; bits beyond N are dropped.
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
    // Example: "0 0 1 * 1" restricts both day fields, so it runs on the 1st and on every Monday.
    if (!anyDay && !anyWeekday) return day || weekday;
    return day && weekday;
}

std::optional<CronSchedule> ParseSchedule(std::string_view minute, std::string_view hour,
                                          std::string_view day, std::string_view month,
                                          std::string_view weekday, std::string* error) {
    CronSchedule schedule;
    const std::string_view fields[5] = {minute, hour, day, month, weekday};
    std::vector<bool> bits[5];
    for (std::size_t i = 0; i < 5; ++i) {
        const CronFieldRange& range = kCronFields[i];
        auto parsed = ParseCronField(fields[i], range);
        if (!parsed) {
            if (error) {
                *error = std::string("the ") + range.name + " field \"" + std::string(fields[i]) +
                         "\" is not a cron field of " + std::to_string(range.low) + "-" +
                         std::to_string(range.high);
            }
            return std::nullopt;
        }
        bits[i] = std::move(*parsed);
    }
    Copy(bits[0], 0, schedule.minutes);
    Copy(bits[1], 0, schedule.hours);
    Copy(bits[2], 0, schedule.days);
    Copy(bits[3], 0, schedule.months);
    // tm_wday runs 0..6, so a 7 is folded onto 0 before the 7-bit copy drops it.
    if (bits[4][7]) bits[4][0] = true;  // 7 is Sunday too
    Copy(bits[4], 0, schedule.weekdays);
    schedule.anyDay = day.substr(0, 1) == "*";
    schedule.anyWeekday = weekday.substr(0, 1) == "*";
    return schedule;
}

}  // namespace vantorel::tools
