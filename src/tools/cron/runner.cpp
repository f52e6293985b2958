/*
 * Runs cron jobs against local wall-clock minutes. Each Tick checks the minutes since the previous
 * tick against every slot's schedule and starts the due jobs as JobProcess objects. Reap turns
 * ended processes into log lines with their captured output. A slot keeps the wall-clock key of
 * its last run and at most one running process.
 */
#include "tools/cron/runner.h"

#include <filesystem>

#include "core/settings/text.h"
#include "tools/common/tool_log.h"
#include "tools/common/tool_os.h"

namespace vantorel::tools {

namespace {

constexpr long long kCatchUpMinutes = 60;
constexpr std::size_t kMaxLoggedOutput = 64 * 1024;

long long EpochMinute(TimePoint when) {
    using namespace std::chrono;
    return duration_cast<minutes>(when.time_since_epoch()).count();
}

std::tm MinuteTime(long long epochMinute) {
    return LocalTime(static_cast<std::time_t>(epochMinute * 60));
}

// Orders local times as yyyymmddhhmm (hour 9, minute 5 ends in ...0905), so comparing keys follows
// the wall clock even after the clock is changed.
long long WallKey(const std::tm& local) {
    return ((((local.tm_year + 1900LL) * 100 + local.tm_mon + 1) * 100 + local.tm_mday) * 100 +
            local.tm_hour) *
               100 +
           local.tm_min;
}

}  // namespace

CronRunner::CronRunner(std::vector<CronJob> jobs, std::string logFile, std::string workDir,
                       TimePoint start)
    : logFile_(std::move(logFile)), workDir_(std::move(workDir)), lastMinute_(EpochMinute(start)) {
    for (CronJob& job : jobs)
        slots_.push_back({std::move(job)});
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
            const std::tm local = MinuteTime(m);
            const long long key = WallKey(local);
            // `due` ends as the latest matching minute, so several missed minutes give one run.
            if (key > slot.lastRunMinute && slot.job.schedule.Matches(local)) due = key;
        }
        if (due < 0) continue;
        // Set even when the run is skipped, so a skipped minute is not retried on the next tick.
        slot.lastRunMinute = due;
        if (slot.process) {
            Log("still running, this run is skipped: " + slot.job.line);
        } else {
            Start(slot);
        }
    }
    lastMinute_ = minute;
}

void CronRunner::Start(Slot& slot) {
    std::string error;
    slot.process = JobProcess::Start(
        slot.job.command, workDir_, std::filesystem::path(logFile_).parent_path().string(), &error);
    if (!slot.process) {
        Log("cannot start (" + error + "): " + slot.job.line);
        return;
    }
    Log("start: " + slot.job.line);
}

void CronRunner::Finish(Slot& slot, const std::string& outcome) {
    // One byte past the limit shows whether anything was cut. The read must come before reset,
    // whose destructor closes the output file.
    std::string output = slot.process->Output(kMaxLoggedOutput + 1);
    if (output.size() > kMaxLoggedOutput) {
        output.resize(kMaxLoggedOutput);
        output += "\n(output cut after 64 KB)";
    }
    slot.process.reset();
    Log("end (" + outcome + "): " + slot.job.line);
    for (const std::string& line : TextLines(output))
        Log("  | " + line);
}

void CronRunner::Reap(bool wait) {
    for (Slot& slot : slots_) {
        if (!slot.process) continue;
        if (auto outcome = slot.process->Finished(wait)) Finish(slot, *outcome);
    }
}

void CronRunner::EndJobs() {
    for (const Slot& slot : slots_) {
        if (slot.process) slot.process->End();
    }
}

bool CronRunner::AnyRunning() const {
    for (const Slot& slot : slots_) {
        if (slot.process) return true;
    }
    return false;
}

}  // namespace vantorel::tools
