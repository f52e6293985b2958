#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tools/cron/cron_table.h"
#include "tools/cron/job_process.h"

namespace vantorel::tools {

using TimePoint = std::chrono::system_clock::time_point;

// Runs the jobs of a cron table at their times. The caller drives it with the current time
// (Tick) and collects finished jobs (Reap), so tests can move the clock at will.
//
// A job runs at most once for each minute of the local wall clock that its schedule names:
// minutes missed while the machine was busy or the clock jumped ahead by up to an hour are
// caught up with one run, a clock set back never repeats a run, and a job still running when its
// next time comes is skipped with a log line instead of starting a second copy.
class CronRunner {
  public:
    CronRunner(std::vector<CronJob> jobs, std::string logFile, std::string workDir,
               TimePoint start);
    CronRunner(const CronRunner&) = delete;
    CronRunner& operator=(const CronRunner&) = delete;

    void Tick(TimePoint now);
    // Logs every job that has ended (exit status and output); with `wait`, waits for all.
    void Reap(bool wait);
    // Asks the running jobs to end, each with everything it started.
    void EndJobs();
    bool AnyRunning() const;
    void Log(const std::string& text) const;

  private:
    struct Slot {
        CronJob job;
        long long lastRunMinute = -1;  // wall-clock minute key (yyyymmddhhmm) of the last run
        std::unique_ptr<JobProcess> process = nullptr;  // while it runs
    };
    void Start(Slot& slot);
    void Finish(Slot& slot, const std::string& outcome);

    std::vector<Slot> slots_;
    std::string logFile_;
    std::string workDir_;
    long long lastMinute_;  // minutes since the epoch of the last tick
};

}  // namespace vantorel::tools
