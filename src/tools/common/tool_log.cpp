/*
 * Formats local-time stamps and appends stamped log lines, building each whole line first so that
 * AppendToFile writes it in one call.
 */
#include "tools/common/tool_log.h"

#include <ctime>
#include <filesystem>

#include "tools/common/tool_os.h"

namespace vantorel::tools {

std::string LogStamp(std::chrono::system_clock::time_point when) {
    const std::tm local = LocalTime(std::chrono::system_clock::to_time_t(when));
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

bool AppendLogLine(const std::string& path, std::string_view text,
                   std::chrono::system_clock::time_point when) {
    std::error_code ignored;
    // A failure here is ignored: the append then fails and reports it.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    std::string line = LogStamp(when) + "  ";
    line.append(text);
    line += '\n';
    return AppendToFile(path, line);
}

}  // namespace vantorel::tools
