// The stack's cron: runs the jobs of cron.tab (written by the panel at every start) until it is
// ended, logging each run's start, exit status and output into cron.log.
#include <signal.h>
#include <time.h>

#include <cerrno>
#include <filesystem>
#include <iostream>

#include "base/file_io.h"
#include "core/settings/ini_file.h"
#include "tools/common/tool_log.h"
#include "tools/cron/runner.h"

namespace vantorel::tools {
namespace {

volatile sig_atomic_t endRequested = 0;

void RequestEnd(int) {
    endRequested = 1;
}

// Sleeps until the next whole second (or a signal), so every minute is seen in its first second.
void SleepToNextSecond() {
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    const auto rest = seconds(1) - (now - duration_cast<seconds>(now));
    timespec pause{0, static_cast<long>(duration_cast<nanoseconds>(rest).count())};
    nanosleep(&pause, nullptr);
}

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

    struct sigaction action {};
    action.sa_handler = RequestEnd;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
    while (!endRequested) {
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
