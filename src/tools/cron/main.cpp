// The stack's cron: runs the jobs of cron.tab (written by the panel at every start) until it is
// ended, logging each run's start, exit status and output into cron.log.
#include <filesystem>
#include <iostream>

#include "base/file_io.h"
#include "core/settings/ini_file.h"
#include "tools/common/tool_log.h"
#include "tools/common/tool_os.h"
#include "tools/cron/runner.h"

namespace vantorel::tools {
namespace {

int Run(int argc, char** argv) {
    // "-ns" (no service) is what the panel passes; running in the foreground is all this
    // program does, so every switch is accepted.
    (void)argc;
    (void)argv;
    const std::string folder = ProgramFolder();
    const std::string root = std::filesystem::path(folder).parent_path().parent_path().string();
    const IniFile ini = IniFile::Load(folder + "/cron.ini");
    auto setting = [&](const char* key, const std::string& fallback) {
        std::string value = ini.ReadString("cron", key, "");
        return value.empty() ? fallback : value;
    };
    const std::string table = setting("crontab", folder + "/cron.tab");
    const std::string logFile = setting("logfile", root + "/userdata/logs/cron.log");
    const std::string workDir = setting("workdir", root);

    std::string error;
    auto text = ReadWholeFile(table, &error);
    if (!text) {
        AppendLogLine(logFile, "cron cannot start: " + error);
        std::cerr << "cron: " << error << "\n";
        return 66;
    }
    std::vector<std::string> skipped;
    std::vector<CronJob> jobs = ParseCronTable(*text, &skipped);
    CronRunner runner(std::move(jobs), logFile, workDir, std::chrono::system_clock::now());
    for (const std::string& line : skipped)
        runner.Log("skipped " + line);
    runner.Log("cron started: " + table);

    NoteEndRequests();
    while (!EndRequested()) {
        runner.Tick(std::chrono::system_clock::now());
        runner.Reap(false);
        SleepToNextSecond();
    }
    runner.EndJobs();
    runner.Reap(true);
    runner.Log("cron ended");
    return 0;
}

}  // namespace
}  // namespace vantorel::tools

int main(int argc, char** argv) {
    return vantorel::tools::Run(argc, argv);
}
