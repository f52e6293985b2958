#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/cron/schedule.h"

namespace vantorel::tools {

struct CronJob {
    std::string line;  // as written in the table, for the log
    CronSchedule schedule;
    std::string command;  // run by the system's shell (/bin/sh -c, cmd.exe /C)
};

// The jobs of a cron table: one per line, five time fields then the command. Empty lines and
// lines starting with "#" are ignored; every other line that is not a job is reported in
// `skipped` ("line 3: ...") and left out.
std::vector<CronJob> ParseCronTable(std::string_view text, std::vector<std::string>* skipped);

}  // namespace vantorel::tools
