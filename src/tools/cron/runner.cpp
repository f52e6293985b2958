#include "tools/cron/runner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/settings/text.h"
#include "tools/common/tool_log.h"

namespace vantorel::tools {

namespace {

constexpr long long kCatchUpMinutes = 60;
constexpr std::size_t kMaxLoggedOutput = 64 * 1024;

long long EpochMinute(TimePoint when) {
    using namespace std::chrono;
    return duration_cast<minutes>(when.time_since_epoch()).count();
}

std::tm LocalTime(long long epochMinute) {
    const std::time_t seconds = static_cast<std::time_t>(epochMinute * 60);
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

long long WallKey(const std::tm& local) {
    return ((((local.tm_year + 1900LL) * 100 + local.tm_mon + 1) * 100 + local.tm_mday) * 100 +
            local.tm_hour) *
               100 +
           local.tm_min;
}

// The job's output, read back from its unlinked output file.
std::string ReadOutput(int fd) {
    std::string output;
    char buffer[8192];
    off_t at = 0;
    while (output.size() < kMaxLoggedOutput) {
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    if (output.size() > kMaxLoggedOutput) {
        output.resize(kMaxLoggedOutput);
        output += "\n(output cut after 64 KB)";
    }
    return output;
}

}  // namespace

CronRunner::CronRunner(std::vector<CronJob> jobs, std::string logFile, std::string workDir,
                       TimePoint start)
    : logFile_(std::move(logFile)), workDir_(std::move(workDir)), lastMinute_(EpochMinute(start)) {
    for (CronJob& job : jobs)
        slots_.push_back({std::move(job)});
}

CronRunner::~CronRunner() {
    for (Slot& slot : slots_) {
        if (slot.outputFd >= 0) close(slot.outputFd);
    }
}

void CronRunner::Log(const std::string& text) const {
    AppendLogLine(logFile_, text);
}

void CronRunner::Tick(TimePoint now) {
    const long long minute = EpochMinute(now);
    if (minute == lastMinute_) return;
    // Forward: every minute since the last tick (up to an hour); a clock set back: this minute.
    const long long first =
        minute > lastMinute_ ? std::max(lastMinute_ + 1, minute - kCatchUpMinutes + 1) : minute;
    for (Slot& slot : slots_) {
        long long due = -1;
        for (long long m = first; m <= minute; ++m) {
            const std::tm local = LocalTime(m);
            const long long key = WallKey(local);
            if (key > slot.lastRunMinute && slot.job.schedule.Matches(local)) due = key;
        }
        if (due < 0) continue;
        slot.lastRunMinute = due;
        if (slot.pid > 0) {
            Log("still running, this run is skipped: " + slot.job.line);
        } else {
            Start(slot);
        }
    }
    lastMinute_ = minute;
}

void CronRunner::Start(Slot& slot) {
    // The output goes to a file that is unlinked at once: nothing is left behind, whatever
    // happens to this program.
    const std::string folder = std::filesystem::path(logFile_).parent_path().string();
    std::string path = (folder.empty() ? "." : folder) + "/.cron-output-XXXXXX";
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        path = "/tmp/vantorel-cron-XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
    }
    if (fd < 0) {
        Log("cannot start (no file for its output: " + std::string(std::strerror(errno)) +
            "): " + slot.job.line);
        return;
    }
    unlink(path.c_str());
    const pid_t pid = fork();
    if (pid < 0) {
        Log("cannot start (" + std::string(std::strerror(errno)) + "): " + slot.job.line);
        close(fd);
        return;
    }
    if (pid == 0) {
        setpgid(0, 0);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (!workDir_.empty() && chdir(workDir_.c_str()) != 0) {
            dprintf(2, "cannot enter %s: %s\n", workDir_.c_str(), std::strerror(errno));
            _exit(126);
        }
        execl("/bin/sh", "sh", "-c", slot.job.command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    slot.pid = pid;
    slot.outputFd = fd;
    Log("start: " + slot.job.line);
}

void CronRunner::Finish(Slot& slot, int status) {
    std::string outcome;
    if (WIFEXITED(status)) {
        outcome = "exit status " + std::to_string(WEXITSTATUS(status));
    } else if (WIFSIGNALED(status)) {
        outcome = "ended by signal " + std::to_string(WTERMSIG(status));
    } else {
        outcome = "status " + std::to_string(status);
    }
    const std::string output = ReadOutput(slot.outputFd);
    close(slot.outputFd);
    slot.outputFd = -1;
    slot.pid = 0;
    Log("end (" + outcome + "): " + slot.job.line);
    for (const std::string& line : TextLines(output))
        Log("  | " + line);
}

void CronRunner::Reap(bool wait) {
    for (Slot& slot : slots_) {
        if (slot.pid <= 0) continue;
        int status = 0;
        pid_t done;
        do {
            done = waitpid(slot.pid, &status, wait ? 0 : WNOHANG);
        } while (done < 0 && errno == EINTR);
        if (done == slot.pid) Finish(slot, status);
    }
}

void CronRunner::EndJobs() {
    for (const Slot& slot : slots_) {
        if (slot.pid > 0) kill(-slot.pid, SIGTERM);
    }
}

bool CronRunner::AnyRunning() const {
    for (const Slot& slot : slots_) {
        if (slot.pid > 0) return true;
    }
    return false;
}

}  // namespace vantorel::tools
