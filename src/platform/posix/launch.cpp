#include <crypt.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/audit.h>
#include <linux/capability.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <utility>

#include "platform/leave_root.h"
#include "platform/posix/posix_platform.h"

namespace vantorel {

namespace {

// An open file that closes with its owner.
struct Descriptor {
    explicit Descriptor(int opened) : fd(opened) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd, other.fd);
        return *this;
    }
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    int fd;
};

// Gives the opened (O_PATH, not followed) file or folder to the user. The owner changes on the
// descriptor, never by name, so nothing swapped in after the check is touched.
bool HandOverOpened(int fd, uid_t uid, gid_t gid, HandOverDepth depth) {
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return false;
    if (S_ISREG(info.st_mode))
        return info.st_nlink == 1 && fchownat(fd, "", uid, gid, AT_EMPTY_PATH) == 0;
    if (!S_ISDIR(info.st_mode) || fchownat(fd, "", uid, gid, AT_EMPTY_PATH) != 0) return false;
    if (depth == HandOverDepth::Self) return true;
    DIR* folder = fdopendir(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return false;
    bool handed = true;
    while (const dirent* item = readdir(folder)) {
        const std::string name = item->d_name;
        if (name == "." || name == "..") continue;
        Descriptor inner(openat(fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat innerInfo {};
        if (inner.fd < 0 || fstat(inner.fd, &innerInfo) != 0) continue;  // gone meanwhile
        const bool wanted = S_ISREG(innerInfo.st_mode) ||
                            (depth == HandOverDepth::Tree && S_ISDIR(innerInfo.st_mode));
        if (wanted) handed = HandOverOpened(inner.fd, uid, gid, depth) && handed;
    }
    closedir(folder);
    return handed;
}

}  // namespace

std::optional<std::string> FindOnPath(const std::string& program) {
    if (program.empty()) return std::nullopt;
    if (program.find('/') != std::string::npos) return program;
    const char* path = std::getenv("PATH");
    std::string list = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        std::string dir = list.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

namespace {

// Everything the child needs, prepared before fork so that the child only makes system calls.
struct ChildPlan {
    std::string program;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::string workDir;
    std::string logFile;
    std::optional<Identity> identity;
    bool detached = false;  // output discarded unless logged
    bool keepDumpable = false;
    bool panelCopy = false;
    bool keepRootHelper = false;
    bool bindLowPorts = false;
};

std::optional<ChildPlan> MakePlan(const LaunchOptions& launch, bool detached) {
    std::optional<std::string> program = FindOnPath(launch.program);
    if (!program) return std::nullopt;
    ChildPlan plan;
    plan.program = *program;
    plan.args = launch.args;
    plan.workDir = launch.workDir;
    plan.logFile = launch.logFile;
    plan.detached = detached;
    plan.keepDumpable = launch.keepDumpable;
    plan.bindLowPorts = launch.bindLowPorts;
    plan.panelCopy = launch.panelCopy;
    plan.keepRootHelper = launch.panelCopy && std::getenv(kRootHelperVariable) != nullptr;
    if (!launch.runAsUser.empty()) {
        plan.identity = LookUpUser(launch.runAsUser);
        if (!plan.identity) return std::nullopt;
    }
    plan.argv.push_back(plan.program.data());
    for (std::string& arg : plan.args)
        plan.argv.push_back(arg.data());
    plan.argv.push_back(nullptr);
    return plan;
}

#if defined(__x86_64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kAuditArch = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kAuditArch = 0;
#endif

// A seccomp filter under which prctl(PR_SET_DUMPABLE, ...) succeeds without doing anything;
// every other call passes. It stays with the program across exec and in every process it forks.
// Where the filter cannot be installed the program simply runs as it would have.
void IgnoreDumpableChanges() {
    if constexpr (kAuditArch == 0 || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) return;
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prctl, 0, 3),
        // The low half of the first argument (little-endian).
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_DUMPABLE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | 0),  // errno 0: returns 0, "done"
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0) {
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0);
    }
}

// What a launching child reports through the pipe to its parent.
struct Report {
    int kind;  // kStarted with the pid, or kFailed with errno
    int value;
};
constexpr int kStarted = 1;
constexpr int kFailed = 2;

void Send(int fd, Report report) {
    ssize_t ignored = write(fd, &report, sizeof report);
    (void)ignored;
}

// Runs in the child: only async-signal-safe calls from here on. Reports the errno of a failed
// exec through `reportFd`, which closes by itself on success.
[[noreturn]] void ExecChild(const ChildPlan& plan, int reportFd) {
    // The panel may block or ignore signals for its own shutdown handling; a server must not
    // inherit that, or it would ignore the stop request.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
    }
    // Always a session of its own: the terminal's Ctrl+C reaches the panel, never a server or an
    // installer, which the panel then ends or waits for itself.
    setsid();
    int in = open("/dev/null", O_RDONLY);
    if (in >= 0) dup2(in, STDIN_FILENO);
    int out = -1;
    if (!plan.logFile.empty()) {
        out = open(plan.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    } else if (plan.detached) {
        // A detached server must not write into the panel's terminal or pipe: once that closes
        // it would die of SIGPIPE.
        out = open("/dev/null", O_WRONLY);
    }
    if (out >= 0) {
        dup2(out, STDOUT_FILENO);
        dup2(out, STDERR_FILENO);
    }
    if (!plan.workDir.empty() && chdir(plan.workDir.c_str()) != 0) {
        Send(reportFd, {kFailed, errno});
        _exit(127);
    }
    if (plan.identity &&
        (setgroups(plan.identity->groups.size(), plan.identity->groups.data()) != 0 ||
         setgid(plan.identity->gid) != 0 || setuid(plan.identity->uid) != 0)) {
        Send(reportFd, {kFailed, errno});
        _exit(126);
    }
    // Nothing of the panel's (its sockets above all) may stay open in a server: a module holding
    // the panel's listening socket would keep that port busy after the panel ends.
    const int firstClosed = plan.keepRootHelper ? kRootHelperFd + 1 : 3;
    if (plan.keepRootHelper) fcntl(kRootHelperFd, F_SETFD, 0);
    if (reportFd > firstClosed) close_range(firstClosed, static_cast<unsigned>(reportFd) - 1, 0);
    close_range(static_cast<unsigned>(std::max(reportFd + 1, firstClosed)), ~0U, 0);
    if (plan.keepDumpable) IgnoreDumpableChanges();
    // Where the panel holds the right to bind a low port (it left root), only these get it.
    if (plan.bindLowPorts || plan.panelCopy)
        prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0);
    // A copy of the panel runs its own program file even where the user it runs as may not
    // reach the folder it lies in (a build folder of root's, given a root folder elsewhere).
    execv(plan.panelCopy ? "/proc/self/exe" : plan.program.c_str(), plan.argv.data());
    Send(reportFd, {kFailed, errno});
    _exit(127);
}

// Reads the reports until every writer is gone.
std::vector<Report> ReadReports(int fd) {
    std::vector<Report> reports;
    Report report{};
    for (;;) {
        ssize_t got = read(fd, &report, sizeof report);
        if (got == static_cast<ssize_t>(sizeof report)) {
            reports.push_back(report);
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
    return reports;
}

pid_t WaitFor(pid_t child, int* status) {
    pid_t done;
    while ((done = waitpid(child, status, 0)) < 0 && errno == EINTR) {
    }
    return done;
}

// Runs a plan as the panel's own child, to be waited for; -1 when it could not be run (the child
// is reaped then).
pid_t StartChild(const ChildPlan& plan) {
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    pid_t child = fork();
    if (child < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return -1;
    }
    if (child == 0) {
        close(pipeFds[0]);
        ExecChild(plan, pipeFds[1]);
    }
    close(pipeFds[1]);
    if (ReadReports(pipeFds[0]).empty()) return child;
    int status = 0;
    WaitFor(child, &status);
    return -1;
}

}  // namespace

int PosixPlatform::RunAndWait(const LaunchOptions& launch) {
    std::optional<ChildPlan> plan = MakePlan(launch, false);
    if (!plan) return -1;
    const pid_t child = StartChild(*plan);
    int status = 0;
    if (child < 0 || WaitFor(child, &status) < 0) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::optional<std::uint32_t> PosixPlatform::Launch(const LaunchOptions& launch) {
    std::optional<ChildPlan> plan = MakePlan(launch, true);
    if (!plan) return std::nullopt;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    // Two forks: the server becomes a child of the system, not of the panel, so it neither
    // lingers as a zombie of the panel nor depends on it.
    pid_t middle = fork();
    if (middle < 0) {
        close(pipeFds[0]);
        close(pipeFds[1]);
        return std::nullopt;
    }
    if (middle == 0) {
        close(pipeFds[0]);
        // _Fork runs no fork handlers: a lock another thread of the panel held at the first fork
        // would otherwise deadlock this one.
        pid_t server = _Fork();
        if (server == 0) ExecChild(*plan, pipeFds[1]);
        Send(pipeFds[1], server < 0 ? Report{kFailed, errno} : Report{kStarted, server});
        _exit(0);
    }
    close(pipeFds[1]);
    std::vector<Report> reports = ReadReports(pipeFds[0]);
    int status = 0;
    WaitFor(middle, &status);
    std::optional<std::uint32_t> pid;
    for (const Report& report : reports) {
        if (report.kind == kFailed) return std::nullopt;
        if (report.kind == kStarted) pid = static_cast<std::uint32_t>(report.value);
    }
    return pid;
}

bool PosixPlatform::OpenDocument(const std::string& target, const std::string& program) {
    // A program is run in its own folder, as the Windows shell "opens" one; a desktop's opener
    // would show an executable script in an editor, and a server has no desktop at all.
    struct stat info {};
    if (program.empty() && stat(target.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        access(target.c_str(), X_OK) == 0) {
        return Launch({target, {}, std::filesystem::path(target).parent_path().string(), "", ""})
            .has_value();
    }
    LaunchOptions open{program.empty() ? "xdg-open" : program, {target}, "", "", ""};
    if (auto home = GetEnv("HOME")) open.workDir = *home;
    return Launch(open).has_value();
}

AddressOpening PosixPlatform::OpenAddress(const std::string& url, const std::string& browser) {
    // The opener runs under a shell of its own (which must not replace itself by it), so the
    // browser is not a child of the panel, while the shell's status says whether it failed.
    const LaunchOptions open{"/bin/sh",
                             {"-c", "\"$0\" \"$1\"; status=$?; exit $status",
                              browser.empty() ? "xdg-open" : browser, url},
                             GetEnv("HOME").value_or(""),
                             "/dev/null",
                             ""};
    std::optional<ChildPlan> plan = MakePlan(open, false);
    const pid_t opener = plan ? StartChild(*plan) : -1;
    if (opener < 0) return {.failed = true};
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, opener, 0));
    if (handle < 0) {
        // A kernel without process handles: nobody watches, but the opener is still reaped.
        std::thread([opener] {
            int status = 0;
            WaitFor(opener, &status);
        }).detach();
        return {};
    }
    return {.handle = handle};
}

bool PosixPlatform::OpeningFailed(std::intptr_t handle) {
    siginfo_t info{};
    int result;
    while ((result = waitid(P_PIDFD, static_cast<id_t>(handle), &info, WEXITED)) < 0 &&
           errno == EINTR) {
    }
    close(static_cast<int>(handle));
    return result < 0 || info.si_code != CLD_EXITED || info.si_status != 0;
}

// The terminal emulator that runs a script in a window of the desktop: `$TERMINAL`, else the
// system's choice; nullopt without a display or without that program.
std::optional<LaunchOptions> PosixPlatform::ConsoleLaunch(const std::string& script,
                                                          const std::string& workDir) const {
    auto set = [this](const char* name) {
        auto value = GetEnv(name);
        return value && !value->empty();
    };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return std::nullopt;
    std::string terminal = GetEnv("TERMINAL").value_or("");
    if (terminal.empty()) terminal = "x-terminal-emulator";
    if (!FindOnPath(terminal)) return std::nullopt;
    return LaunchOptions{terminal, {"-e", "/bin/sh", script}, workDir, "", ""};
}

bool PosixPlatform::OpenConsole(const std::string& script, const std::string& workDir) {
    const std::optional<LaunchOptions> console = ConsoleLaunch(script, workDir);
    return console && Launch(*console).has_value();
}

std::optional<int> PosixPlatform::RunInConsole(const std::string& script,
                                               const std::string& workDir) {
    const std::optional<LaunchOptions> console = ConsoleLaunch(script, workDir);
    if (!console) return std::nullopt;
    const int code = RunAndWait(*console);
    // A terminal that could not be started shows nothing: the script runs hidden instead.
    if (code < 0) return std::nullopt;
    return code;
}

bool PosixPlatform::CopyFileOwner(const std::string& from, const std::string& to) {
    struct stat info {};
    if (stat(from.c_str(), &info) != 0) return false;
    return chown(to.c_str(), info.st_uid, info.st_gid) == 0;
}

std::string PosixPlatform::FileOwner(const std::string& path) const {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return "";
    passwd* entry = getpwuid(info.st_uid);
    return entry ? entry->pw_name : "";
}

bool PosixPlatform::HandOver(const std::string& base, const std::string& relative,
                             const std::string& user, HandOverDepth depth) {
    passwd* entry = getpwnam(user.c_str());
    if (!entry) return false;
    Descriptor at(open(base.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::size_t start = 0;
    while (at.fd >= 0) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string part = relative.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        Descriptor next(openat(at.fd, part.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        if (end == relative.size())
            return HandOverOpened(next.fd, entry->pw_uid, entry->pw_gid, depth);
        struct stat info {};
        if (next.fd < 0 || fstat(next.fd, &info) != 0 || !S_ISDIR(info.st_mode)) return false;
        at = std::move(next);
        start = end + 1;
    }
    return false;
}

bool PosixPlatform::ShareWithGroup(const std::string& path, const std::string& user) {
    passwd* entry = getpwnam(user.c_str());
    Descriptor file(open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    return entry && file.fd >= 0 && fchown(file.fd, static_cast<uid_t>(-1), entry->pw_gid) == 0 &&
           fchmod(file.fd, 0640) == 0;
}

std::string PosixPlatform::UserGroup(const std::string& user) const {
    passwd* entry = getpwnam(user.c_str());
    group* primary = entry ? getgrgid(entry->pw_gid) : nullptr;
    return primary ? primary->gr_name : "";
}

std::optional<UserAccount> PosixPlatform::Account(const std::string& user) const {
    passwd* entry = user.empty() ? getpwuid(geteuid()) : getpwnam(user.c_str());
    if (!entry) return std::nullopt;
    UserAccount account{entry->pw_name, "", entry->pw_uid, entry->pw_gid};
    if (group* primary = getgrgid(entry->pw_gid)) account.group = primary->gr_name;
    return account;
}

std::string PosixPlatform::HashPassword(const std::string& password) const {
    // crypt_gensalt draws the salt from the system's random source itself.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$6$", 0, nullptr, 0, setting, sizeof setting)) return "";
    crypt_data data{};
    const char* hash = crypt_r(password.c_str(), setting, &data);
    // libxcrypt answers a failure with a text starting with '*' rather than null.
    return hash && hash[0] == '$' ? hash : "";
}

void PosixPlatform::FlushDnsCache() {
    // Only systemd-resolved keeps a cache that reads the hosts file; elsewhere there is nothing
    // to flush.
    for (const char* tool : {"/usr/bin/resolvectl", "/bin/resolvectl"}) {
        if (access(tool, X_OK) == 0) {
            RunAndWait({tool, {"flush-caches"}, "/", "", ""});
            return;
        }
    }
}

}  // namespace vantorel
