#pragma once

#include <bitset>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace vantorel::tools {

// The five time fields of a cron line: minute, hour, day of the month, month, day of the week
// (0 or 7 is Sunday). Each field is "*", a number, a range "a-b", a step "*/n" or "a-b/n", or a
// comma list of those.
struct CronSchedule {
    std::bitset<60> minutes;
    std::bitset<24> hours;
    std::bitset<32> days;     // 1..31
    std::bitset<13> months;   // 1..12
    std::bitset<7> weekdays;  // 0 Sunday .. 6 Saturday
    bool anyDay = true;       // the day-of-month field is "*"
    bool anyWeekday = true;   // the day-of-week field is "*"

    // As cron has always done: when both day fields are restricted, either one matching is
    // enough.
    bool Matches(const std::tm& local) const;
};

// nullopt with `error` saying which field is wrong.
std::optional<CronSchedule> ParseSchedule(std::string_view minute, std::string_view hour,
                                          std::string_view day, std::string_view month,
                                          std::string_view weekday, std::string* error);

}  // namespace vantorel::tools
