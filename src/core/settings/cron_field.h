#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace vantorel {

// The five time fields of a cron schedule, in their order, with the values each may name.
struct CronFieldRange {
    const char* name;      // "minute", "hour", "day", "month", "weekday"
    const char* labelKey;  // the language text that names the field
    int low;
    int high;
};
inline constexpr CronFieldRange kCronFields[5] = {
    {"minute", "cron_minute", 0, 59}, {"hour", "cron_hour", 0, 23},      {"day", "cron_day", 1, 31},
    {"month", "cron_month", 1, 12},   {"weekday", "cron_weekday", 0, 7},  // 0 and 7 are both Sunday
};

// One time field of a cron schedule: "*", a number, a range "a-b", a step "*/n", "a/n" (from a
// to the end) or "a-b/n", or a comma list of those, every number within low..high and a step
// from 1 to the field's number of values. The values it names (index = value, size high + 1),
// or nullopt when it is not such a field. The settings dialog and the cron program both decide
// with this, so the dialog accepts exactly what cron runs.
std::optional<std::vector<bool>> ParseCronField(std::string_view text, const CronFieldRange& range);

}  // namespace vantorel
