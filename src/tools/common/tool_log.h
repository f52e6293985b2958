#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace vantorel::tools {

// "yyyy-mm-dd hh:mm:ss" in local time, as the panel's own log lines start.
std::string LogStamp(std::chrono::system_clock::time_point when);

// Appends one line (stamp, two blanks, text) with a single write to a file opened for appending,
// so lines of programs writing at the same time never interleave. Creates the log's folder when
// missing. False when the line could not be written whole.
bool AppendLogLine(const std::string& path, std::string_view text,
                   std::chrono::system_clock::time_point when = std::chrono::system_clock::now());

}  // namespace vantorel::tools
