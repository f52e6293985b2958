/*
 * Turns cron table text into jobs. Each line that is not blank and not a comment is split into
 * five blank-separated time words for ParseSchedule, and the trimmed remainder becomes the
 * command.
 */
#include "tools/cron/cron_table.h"

#include "core/settings/text.h"

namespace vantorel::tools {

namespace {

// Splits off the next blank-separated word of `rest`.
std::string_view NextWord(std::string_view& rest) {
    // Leaves `rest` at the blank after the word, so the next call starts there; when only blanks
    // are left, both come back empty.
    std::size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    // No blank after the last word gives npos, which is clamped to the whole of `rest`.
    const std::size_t end = std::min(rest.find_first_of(" \t"), rest.size());
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

}  // namespace

std::vector<CronJob> ParseCronTable(std::string_view text, std::vector<std::string>* skipped) {
    std::vector<CronJob> jobs;
    int number = 0;
    for (const std::string& raw : TextLines(text)) {
        // Counted before the skips, so reported numbers match the file's own lines, comment and
        // blank lines included.
        ++number;
        const std::string line = Trim(raw);
        if (line.empty() || line.front() == '#') continue;
        std::string_view rest = line;
        std::string_view fields[5];
        for (std::string_view& field : fields)
            field = NextWord(rest);
        const std::string command = Trim(rest);
        std::string error;
        if (command.empty()) {
            error = "a job needs five time fields and a command";
        } else if (auto schedule = ParseSchedule(fields[0], fields[1], fields[2], fields[3],
                                                 fields[4], &error)) {
            jobs.push_back({line, *schedule, command});
            continue;
        }
        if (skipped)
            skipped->push_back("line " + std::to_string(number) + ": " + error + ": " + line);
    }
    return jobs;
}

}  // namespace vantorel::tools
