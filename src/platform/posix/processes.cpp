/*
 * Lists, probes and signals processes through /proc and kill. ListProcesses walks the numeric
 * entries of /proc, reads each one's stat file and executable link through the procfs parsers,
 * drops zombie and dead entries and returns the rest sorted by pid. ProcessExists sends signal 0
 * to test for a process. Terminate and StopGracefully both go through Signal, which keeps ids out
 * of the range kill treats as groups or as every process.
 */
#include <dirent.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>

#include "platform/posix/posix_platform.h"
#include "platform/posix/procfs.h"

namespace vantorel {

namespace {

// Accepts only a name made wholly of decimal digits with a nonzero value, so ".", "self" and
// "12abc" give nullopt. A number too large for 32 bits fails in from_chars.
std::optional<std::uint32_t> PidOf(const char* name) {
    std::uint32_t pid = 0;
    const char* end = name + std::char_traits<char>::length(name);
    auto [stop, error] = std::from_chars(name, end, pid);
    if (error != std::errc() || stop != end || pid == 0) return std::nullopt;
    return pid;
}

// Signals only real, single processes: 0 and negative ids would reach whole process groups.
bool Signal(std::uint32_t pid, int sig) {
    // Pid 1 is refused as well. Ids above INT_MAX are refused because the cast would make them
    // negative: 4294967295 would become -1.
    if (pid <= 1 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    return kill(static_cast<pid_t>(pid), sig) == 0;
}

}  // namespace

std::vector<ProcessInfo> PosixPlatform::ListProcesses() const {
    std::vector<ProcessInfo> processes;
    DIR* proc = opendir("/proc");
    if (!proc) return processes;
    while (dirent* entry = readdir(proc)) {
        std::optional<std::uint32_t> pid = PidOf(entry->d_name);
        if (!pid) continue;
        const std::string pidText = entry->d_name;
        // A process may end while it is read: it is then simply not listed.
        std::optional<std::string> statText = procfs::ReadFile("/proc/" + pidText + "/stat");
        if (!statText) continue;
        std::optional<procfs::ProcStat> stat = procfs::ParseStat(*statText);
        // Zombie and dead entries are left out even though their directory still exists.
        if (!stat || stat->state == 'Z' || stat->state == 'X') continue;
        ProcessInfo info;
        info.pid = *pid;
        info.parentPid = stat->parentPid;
        // Kernel threads have no executable, so their link is not read.
        if (!stat->kernelThread) info.exePath = procfs::ReadExe(pidText);
        // rfind gives npos when the path holds no '/', and npos + 1 wraps to 0, so the whole path
        // is taken. "/usr/bin/bash" gives "bash", and without a readable executable the kernel's
        // short name is used.
        info.exeName =
            info.exePath.empty() ? stat->comm : info.exePath.substr(info.exePath.rfind('/') + 1);
        info.systemProcess = info.pid == 1 || stat->kernelThread;
        processes.push_back(std::move(info));
    }
    closedir(proc);
    // readdir gives no order, so the list is sorted for callers.
    std::sort(processes.begin(), processes.end(),
              [](const ProcessInfo& a, const ProcessInfo& b) { return a.pid < b.pid; });
    return processes;
}

bool PosixPlatform::ProcessExists(std::uint32_t pid) const {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX)) return false;
    // EPERM means the process exists but may not be signalled by this user, so it still counts as
    // existing. Unlike Signal, pid 1 is accepted here.
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

bool PosixPlatform::Terminate(std::uint32_t pid) {
    return Signal(pid, SIGKILL);
}

bool PosixPlatform::StopGracefully(std::uint32_t pid) {
    return Signal(pid, SIGTERM);
}

}  // namespace vantorel
