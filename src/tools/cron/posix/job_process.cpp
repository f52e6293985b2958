/*
 * Runs a job under /bin/sh -c in a forked child that leads its own process group, with stdin from
 * /dev/null and stdout and stderr sharing one unlinked temporary file. Finished polls or blocks in
 * waitpid, Output rereads that file from its start, and End signals the whole group. The
 * descriptor lives until the object is destroyed, so Output must be called before then.
 */
#include "tools/cron/job_process.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantorel::tools {

struct JobProcess::State {
    pid_t pid = 0;
    int outputFd = -1;
};

JobProcess::JobProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}

JobProcess::~JobProcess() {
    close(state_->outputFd);
}

std::unique_ptr<JobProcess> JobProcess::Start(const std::string& command,
                                              const std::string& workDir,
                                              const std::string& outputFolder, std::string* error) {
    // The output goes to a file that is unlinked at once: nothing is left behind, whatever
    // happens to this program.
    std::string path = (outputFolder.empty() ? "." : outputFolder) + "/.cron-output-XXXXXX";
    // O_CLOEXEC keeps the file out of later exec'd children of this program; the job gets it only
    // through the dup2 calls below.
    int fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) {
        path = "/tmp/vantorel-cron-XXXXXX";
        fd = mkostemp(path.data(), O_CLOEXEC);
    }
    if (fd < 0) {
        *error = "no file for its output: " + std::string(std::strerror(errno));
        return nullptr;
    }
    // Unlinked as soon as it is open; the descriptor can still read and write it.
    unlink(path.c_str());
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::strerror(errno);
        close(fd);
        return nullptr;
    }
    if (pid == 0) {
        // Child and parent both set the group, so it exists before End or exec, whichever side
        // runs first.
        setpgid(0, 0);
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
            dprintf(2, "cannot enter %s: %s\n", workDir.c_str(), std::strerror(errno));
            // 126 and 127 follow the shell's exit codes for a command that cannot run and one that
            // is not found.
            _exit(126);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    setpgid(pid, pid);
    return std::unique_ptr<JobProcess>(new JobProcess(std::make_unique<State>(State{pid, fd})));
}

std::optional<std::string> JobProcess::Finished(bool wait) {
    int status = 0;
    pid_t done;
    do {
        done = waitpid(state_->pid, &status, wait ? 0 : WNOHANG);
    } while (done < 0 && errno == EINTR);
    if (done != state_->pid) return std::nullopt;
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "ended by signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

std::string JobProcess::Output(std::size_t limit) const {
    std::string output;
    char buffer[8192];
    // The child shares and moves the file offset, so reads go by explicit position from 0. The
    // last read may pass `limit` by less than one buffer.
    off_t at = 0;
    while (output.size() < limit) {
        const ssize_t got = pread(state_->outputFd, buffer, sizeof buffer, at);
        if (got <= 0) break;
        output.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    return output;
}

void JobProcess::End() {
    kill(-state_->pid, SIGTERM);
}

}  // namespace vantorel::tools
