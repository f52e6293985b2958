#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace vantorel::tools {

// One run of a cron job: its command given to the system's shell (/bin/sh -c, cmd.exe /C) in a
// process group of its own, in `workDir`, with no input; both output streams go into a file
// that only this run knows and that goes with it. One file per system (posix/, windows/).
class JobProcess {
  public:
    // nullptr with the reason in `error` when the job cannot be started; its output file is
    // made in `outputFolder` (or the system's temporary folder).
    static std::unique_ptr<JobProcess> Start(const std::string& command, const std::string& workDir,
                                             const std::string& outputFolder, std::string* error);
    ~JobProcess();
    JobProcess(const JobProcess&) = delete;
    JobProcess& operator=(const JobProcess&) = delete;

    // How it ended ("exit status 3", "ended by signal 15") once it has; with `wait`, waits.
    std::optional<std::string> Finished(bool wait);
    // What it wrote, at most `limit` bytes.
    std::string Output(std::size_t limit) const;
    // Asks the job and everything it started to end.
    void End();

  private:
    struct State;
    explicit JobProcess(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace vantorel::tools
