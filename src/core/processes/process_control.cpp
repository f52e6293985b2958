#include "core/processes/process_control.h"

#include <filesystem>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "core/processes/port_check.h"
#include "core/processes/virtual_drive.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// What turns a process's path back into the panel's own spelling of it, worked out once per
// snapshot rather than once per process.
struct PathContext {
    std::string root;           // RootDir, folded
    std::string canonicalRoot;  // RootDir with its links resolved, when that differs
    std::string driveLink;      // the virtual drive's path, while the drive is in use
    std::string accessPath;     // where an administrator's panel shows RootDir to its servers
};

PathContext MakePathContext(const Panel& panel) {
    PathContext context;
    context.root = FoldPath(panel, panel.RootDir);
    std::error_code ec;
    std::string canonical = FoldPath(panel, fs::canonical(panel.RootDir, ec).string());
    if (!ec && canonical != context.root) context.canonicalRoot = canonical;
    if (VirtualDriveInUse(panel)) {
        context.driveLink = FoldPath(panel, panel.Os.DriveLinkPath(SettingText(panel, "vdisk")));
    }
    // Also when the settings no longer ask for it: a stop after a damaged profile still knows
    // the servers that were started through it.
    if (panel.IsAdmin) context.accessPath = FoldPath(panel, panel.Os.AccessPath(panel.RootDir));
    return context;
}

std::string ReplacePrefix(const std::string& path, const std::string& prefix,
                          const std::string& replacement, char separator) {
    if (prefix.empty() || path.compare(0, prefix.size(), prefix) != 0) return path;
    if (path.size() > prefix.size() && path[prefix.size()] != separator) return path;
    return replacement + path.substr(prefix.size());
}

std::string FileNameOf(const Panel& panel, const std::string& path) {
    std::size_t slash = path.find_last_of(std::string("/") + panel.Os.Constants().pathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool SameFileName(const Panel& panel, const std::string& a, const std::string& b) {
    return panel.Os.Constants().caseSensitivePaths ? a == b : EqualsNoCase(a, b);
}

std::string PathOf(const Panel& panel, const PathContext& context, const ProcessInfo& process) {
    const std::string& path = process.exePath;
    const std::string& suffix = panel.Os.Constants().exeSuffix;
    const std::string name = FileNameOf(panel, path);
    std::error_code ec;
    bool accepted =
        !path.empty() && SameFileName(panel, name, process.exeName) &&
        (suffix.empty() || (name.size() > suffix.size() &&
                            EqualsNoCase(name.substr(name.size() - suffix.size()), suffix))) &&
        fs::exists(path, ec);
    if (!accepted) return FoldPath(panel, process.exeName);
    const char separator = panel.Os.Constants().pathSeparator;
    std::string folded = FoldPath(panel, path);
    folded = ReplacePrefix(folded, context.driveLink, context.root, separator);
    folded = ReplacePrefix(folded, context.accessPath, context.root, separator);
    return ReplacePrefix(folded, context.canonicalRoot, context.root, separator);
}

// The trace line is written for every end, whether or not the system let it happen. A process
// already ended in this walk is not signalled again: its id may belong to someone else by now.
void EndProcess(Panel& panel, const ProcessInfo& process, std::set<std::uint32_t>& ended) {
    if (!ended.insert(process.pid).second) return;
    if (process.pid != panel.OwnPid) panel.Os.Terminate(process.pid);
    panel.Trace("  Терминация процесса " + std::to_string(process.pid) + " - " + process.exeName);
}

void EndUnlessProtected(Panel& panel, const ProcessInfo& process) {
    if (IsProtectedProcess(panel, process)) return;
    panel.Trace("  Терминация процесса " + std::to_string(process.pid) + " - " + process.exeName);
    panel.Os.Terminate(process.pid);
}

}  // namespace

std::string FoldPath(const Panel& panel, const std::string& path) {
    return panel.Os.Constants().caseSensitivePaths ? path : Lower(path);
}

std::string PathKey(const Panel& panel, const std::string& path) {
    return Md5Hex(FoldPath(panel, path), true);
}

bool SamePath(const Panel& panel, const std::string& a, const std::string& b) {
    return FoldPath(panel, a) == FoldPath(panel, b);
}

void MakeStackModules(Panel& panel) {
    auto builds = [&](const char* key, const std::string& kind) {
        std::vector<std::string> names;
        // Sites may run on any PHP build besides the profile's.
        if (std::string value = SettingText(panel, key); !value.empty() && kind != "php") {
            names.push_back(value);
            return names;
        }
        std::error_code ec;
        for (fs::directory_iterator it(panel.Path("modules/" + kind), ec), end; !ec && it != end;
             it.increment(ec)) {
            names.push_back(it->path().filename().string());
        }
        return names;
    };
    // In the order of the module table; a row without a driver key is one fixed program.
    struct Row {
        const char* driverKey;
        const char* kind;
        std::vector<const char*> programs;
    };
    const Row rows[] = {
        {"httpdriver", "http", {"bin/httpd", "nginx"}},
        {"mysql_driver", "database", {"bin/mysqld"}},
        {"mongo_driver", "database", {"mongod"}},
        {"pg_driver", "database", {"bin/postgres", "bin/pg_ctl"}},
        {"phpdriver", "php", {"php-win", "php-cgi", "php"}},
        {nullptr, "ftp", {"ftp"}},
        {nullptr, "sendmail", {"sendmail"}},
        {"memcachedriver", "memcached", {"memcached"}},
        {"dnsdriver", "dns", {"named"}},
        {"redisdriver", "redis", {"redis-server"}},
        {nullptr, "cron", {"cron"}},
    };
    const std::string exe = panel.Os.Constants().exeSuffix;
    panel.StackModules.clear();
    for (const Row& row : rows) {
        const std::string kind = std::string("modules/") + row.kind + "/";
        for (const std::string& build :
             row.driverKey ? builds(row.driverKey, row.kind) : std::vector<std::string>{""}) {
            const std::string folder = build.empty() ? kind : kind + build + "/";
            for (const char* program : row.programs)
                panel.StackModules.push_back(panel.Path(folder + program + exe));
        }
    }
}

bool IsProtectedProcess(const Panel& panel, const ProcessInfo& process) {
    return process.systemProcess || process.pid == panel.OwnPid;
}

std::string ProcessPathOf(const Panel& panel, const ProcessInfo& process) {
    return PathOf(panel, MakePathContext(panel), process);
}

namespace {

// Rebuilds the four process tables from one process list.
void FillProcessTables(Panel& panel, const std::vector<ProcessInfo>& processes) {
    panel.PidPorts.Clear();
    panel.PidPaths.Clear();
    panel.PathPids.Clear();
    panel.PathCounts.Clear();
    panel.PortPaths.Clear();
    const PathContext context = MakePathContext(panel);
    // The tables search front to back; with a thousand processes that would be a million
    // comparisons, so the counting is done in hash maps and the tables are filled in order.
    std::unordered_set<std::uint32_t> seen;
    std::unordered_map<std::string, long long> counts;
    std::vector<std::string> keyOrder;
    for (const ProcessInfo& process : processes) {
        const std::string path = PathOf(panel, context, process);
        const std::string key = PathKey(panel, path);
        if (seen.insert(process.pid).second) {
            const std::string pid = std::to_string(process.pid);
            panel.PidPaths.SetVar(pid, path);
            panel.PidPorts.SetVar(pid, "0");
            panel.PathPids.SetVar(key, pid);
        }
        if (counts[key]++ == 0) keyOrder.push_back(key);
    }
    for (const std::string& key : keyOrder) {
        panel.PathCounts.SetVar(key, std::to_string(counts[key]));
    }
}

}  // namespace

bool SnapshotProcesses(Panel& panel, bool withPorts, bool dnsPort, bool anyAddress) {
    FillProcessTables(panel, panel.Os.ListProcesses());
    if (withPorts) BuildPortTables(panel, dnsPort, anyAddress);
    return true;
}

// Both walks take one process list and end a parent before its children: a server that
// replaces a dying worker at once (nginx's master does) then has no moment to start one that the
// list does not hold, which would outlive the stop and keep the port.
bool KillByPaths(Panel& panel, const std::vector<std::string>& paths) {
    const std::vector<ProcessInfo> processes = panel.Os.ListProcesses();
    FillProcessTables(panel, processes);
    panel.Trace("  Убиваем процессы согласно полученного списка путей и их детей тоже");
    std::set<std::uint32_t> ended;
    for (const ProcessInfo& process : processes) {
        const std::string pid = std::to_string(process.pid);
        if (!panel.PidPaths.IsSet(pid)) continue;
        for (const std::string& path : paths) {
            const std::string name = FileNameOf(panel, path);
            if (panel.PidPaths.GetVar(pid) != FoldPath(panel, path) ||
                !EqualsNoCase(name, process.exeName)) {
                continue;
            }
            EndProcess(panel, process, ended);
            for (const ProcessInfo& child : processes) {
                if (child.parentPid != process.pid || !EqualsNoCase(child.exeName, name)) continue;
                EndProcess(panel, child, ended);
                for (const ProcessInfo& grandchild : processes) {
                    if (grandchild.parentPid == child.pid &&
                        EqualsNoCase(grandchild.exeName, name)) {
                        EndProcess(panel, grandchild, ended);
                    }
                }
            }
        }
    }
    return true;
}

bool KillTreeByPid(Panel& panel, std::uint32_t pid) {
    panel.Trace("  Убиваем процесс по PID и его детей тоже");
    const std::vector<ProcessInfo> processes = panel.Os.ListProcesses();
    for (const ProcessInfo& process : processes) {
        if (process.pid == pid && IsProtectedProcess(panel, process)) return true;
    }
    if (pid == panel.OwnPid) return true;
    for (const ProcessInfo& process : processes) {
        if (process.pid == pid) EndUnlessProtected(panel, process);
    }
    for (const ProcessInfo& child : processes) {
        if (child.parentPid != pid || IsProtectedProcess(panel, child)) continue;
        EndUnlessProtected(panel, child);
        for (const ProcessInfo& grandchild : processes) {
            if (grandchild.parentPid != child.pid) continue;
            EndUnlessProtected(panel, grandchild);
            for (const ProcessInfo& third : processes) {
                if (third.parentPid == grandchild.pid) EndUnlessProtected(panel, third);
            }
        }
    }
    return true;
}

void WaitForProcess(Panel& panel, int startLimit, int endLimit, const std::string& path) {
    const std::string key = PathKey(panel, path);
    panel.Trace("  Начало ожидания процесса " + path);
    if (startLimit >= 0) {
        for (int check = 0; check <= startLimit * 10; ++check) {
            SnapshotProcesses(panel, false, false, false);
            if (panel.PathPids.IsSet(key)) break;
            panel.SleepM(100);
        }
    }
    if (endLimit >= 0) {
        for (int check = 0; check <= endLimit * 2; ++check) {
            SnapshotProcesses(panel, false, false, false);
            if (!panel.PathPids.IsSet(key)) break;
            panel.SleepM(500);
        }
    }
    panel.Trace("  Конец ожидания процесса " + path);
}

bool AnyStackModuleRuns(Panel& panel) {
    SnapshotProcesses(panel, false, false, false);
    for (const std::string& path : panel.StackModules) {
        if (panel.PathPids.IsSet(PathKey(panel, path))) return true;
    }
    return false;
}

void WaitForStackModules(Panel& panel) {
    panel.Trace("  Ожидание закрытия процессов");
    panel.WaitUntil(kStackModulesLimitMs, [&] { return !AnyStackModuleRuns(panel); });
    panel.Trace("  Конец ожидания");
}

void EndStackModules(Panel& panel) {
    KillByPaths(panel, panel.StackModules);
    panel.Trace("  Ожидание закрытия процессов");
    // A server that was forking while the list was taken (a pool the watchdog has just brought
    // back, still starting its children) leaves a process that list did not hold, and it would
    // outlive the stop: what is still there is ended again.
    panel.WaitUntil(kStackModulesLimitMs, [&] {
        if (!AnyStackModuleRuns(panel)) return true;
        KillByPaths(panel, panel.StackModules);
        return false;
    });
    panel.Trace("  Конец ожидания");
}

bool EndEveryModuleProcess(Panel& panel, long long graceMs) {
    const std::string modules =
        FoldPath(panel, panel.RootDir + panel.Os.Constants().pathSeparator + "modules") +
        panel.Os.Constants().pathSeparator;
    auto running = [&] {
        std::vector<ProcessInfo> found;
        for (const ProcessInfo& process : panel.Os.ListProcesses()) {
            if (!IsProtectedProcess(panel, process) &&
                ProcessPathOf(panel, process).starts_with(modules)) {
                found.push_back(process);
            }
        }
        return found;
    };
    std::vector<ProcessInfo> left = running();
    for (const ProcessInfo& process : left)
        panel.Os.StopGracefully(process.pid);
    panel.WaitUntil(graceMs, [&] { return (left = running()).empty(); });
    for (const ProcessInfo& process : left) {
        panel.Log("  " + Phrase(panel, "log_killing",
                                "Killing {1} (process {2}), which did not end when asked",
                                {process.exeName, std::to_string(process.pid)}));
        panel.Os.Terminate(process.pid);
    }
    return panel.WaitUntil(kStackModulesLimitMs, [&] { return (left = running()).empty(); });
}

}  // namespace vantorel
