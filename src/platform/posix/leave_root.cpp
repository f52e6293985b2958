// A panel started as root (CI, a container, the demo) leaves root before it reads a single file
// of the root folder: every server, pool, cron job and hook it starts, and the panel itself, then
// run as an ordinary user, and a web page can no longer reach root through a file the panel or
// a server writes as root. Root keeps only the helper that edits the hosts file and the system's
// trust store.
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/leave_root.h"
#include "platform/posix/posix_platform.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

// The user a folder of root's is run as: the web server's own, which Debian always has.
constexpr const char* kServiceUser = "www-data";
// Where `vantorelctl helper install` puts the helper; root prefers it to the copy beside the
// program.
constexpr const char* kInstalledHelper = "/usr/local/libexec/vantorel/vantorel-helper";
// What the servers write in a root folder of root's: it becomes the service user's. The programs
// beside them (the panel, vantorelctl, the helper) and the root folder itself stay root's.
constexpr const char* kWrittenParts[] = {"userdata", "domains", "modules", "progs"};

std::string Errno(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The root folder as the command line names it, else the program's own folder.
fs::path RootFolder(int argc, char** argv, const std::string& rootFlag) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == rootFlag && i + 1 < argc) return fs::absolute(argv[i + 1]).lexically_normal();
        if (arg.starts_with(rootFlag + "="))
            return fs::absolute(arg.substr(rootFlag.size() + 1)).lexically_normal();
    }
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path();
}

// The helper root keeps: the installed one, else the one beside the program (a root folder run
// as root without an install, as CI and the demo do). Empty when there is none.
std::string HelperProgram() {
    if (access(kInstalledHelper, X_OK) == 0) return kInstalledHelper;
    std::error_code ec;
    const fs::path beside =
        fs::read_symlink("/proc/self/exe", ec).parent_path() / "vantorel-helper";
    return !ec && access(beside.c_str(), X_OK) == 0 ? beside.string() : "";
}

// True while a process runs a program from below `folder` or works in it.
bool InUse(const std::string& folder) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        for (const char* link : {"exe", "cwd"}) {
            const std::string target = fs::read_symlink(entry.path() / link, ec).string();
            if (!ec && (target == folder || target.starts_with(folder + "/"))) return true;
        }
    }
    return false;
}

// Once the helper has ended (every copy of the panel that held it is gone), the access path goes
// as soon as nothing runs from it any more. Copies ending at the same time each wait a little for
// the others; servers that still run (a killed panel's) keep the path for the next panel.
void RemoveAccessPathAfter(pid_t helper, const std::string& root) {
    int status = 0;
    while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
    }
    PosixPlatform os;
    const std::string path = os.AccessPath(root);
    for (int i = 0; i < 100 && InUse(path); ++i)
        usleep(100'000);
    if (!InUse(path)) os.UnmountAccessPath(root);
}

// Starts the helper, as root, serving requests on a socket whose other end becomes kRootHelperFd.
// It ends when every copy of the panel holding that end has ended. Without a helper the panel
// runs all the same and says which names the hosts file needs.
std::string KeepHelper(const std::string& root, bool removeAccessPath) {
    const std::string program = HelperProgram();
    if (program.empty()) return {};
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return Errno("cannot make the helper's socket");
    const pid_t middle = fork();
    if (middle < 0) return Errno("cannot start " + program);
    if (middle == 0) {
        // Detached from the panel, in a session of its own: the panel may exit (vantorelctl
        // start) while the headless panel it leaves behind still uses the helper. Nothing of the
        // panel's stays open in either: a command's caller waits for its output to end.
        if (fork() != 0) _exit(0);
        setsid();
        const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t helper = fork();
        if (helper == 0) {
            dup2(ends[1], STDIN_FILENO);
            dup2(ends[1], STDOUT_FILENO);
            dup2(nothing, STDERR_FILENO);
            close_range(STDERR_FILENO + 1, ~0U, 0);
            execl(program.c_str(), program.c_str(), "serve", static_cast<char*>(nullptr));
            _exit(127);
        }
        for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
            dup2(nothing, fd);
        close_range(STDERR_FILENO + 1, ~0U, 0);
        if (helper > 0 && removeAccessPath) RemoveAccessPathAfter(helper, root);
        _exit(0);
    }
    int status = 0;
    while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    close(ends[1]);
    // Closed on exec: only the copies the panel starts of itself take it along (LaunchOptions).
    if (ends[0] != kRootHelperFd) {
        if (dup3(ends[0], kRootHelperFd, O_CLOEXEC) < 0)
            return Errno("cannot keep the helper's socket");
        close(ends[0]);
    }
    setenv(kRootHelperVariable, std::to_string(kRootHelperFd).c_str(), 1);
    return {};
}

// Gives the parts the servers write to the user; each step is taken without following a link.
std::string HandOverWrittenParts(PosixPlatform& os, const fs::path& root, const std::string& user) {
    std::string refused;
    for (const char* part : kWrittenParts) {
        std::error_code ec;
        if (!fs::exists(root / part, ec)) continue;
        if (!os.HandOver(root.string(), part, user, HandOverDepth::Tree))
            refused += std::string(refused.empty() ? "" : ", ") + part;
    }
    return refused;
}

// Of root's powers the panel keeps only the one to let a server bind a port below 1024, passed
// on only to the servers that ask for it (LaunchOptions::bindLowPorts) and to the panel's own
// copies, never to any other program. It stays in effect in the panel: the system shows a
// process that holds it (its program, its sockets) only to a process that holds it too.
bool HoldLowPorts() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    data[0].effective = data[0].permitted = data[0].inheritable = 1U << CAP_NET_BIND_SERVICE;
    return syscall(SYS_capset, &header, data) == 0 &&
           prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0;
}

std::string BecomeUser(const passwd& account) {
    const std::string name = account.pw_name;
    if (prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0 || initgroups(name.c_str(), account.pw_gid) != 0 ||
        setgid(account.pw_gid) != 0 || setuid(account.pw_uid) != 0 || !HoldLowPorts()) {
        return Errno("cannot become " + name);
    }
    prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    if (setuid(0) == 0) return "could still become root after leaving it";
    // The change of user made the process undumpable, as if it still held root's secrets; it
    // holds none, and its own user (status, ps, a sanitizer's leak check) may look at it again.
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
    // Programs the panel starts look for their settings in the home of the user they run as: the
    // one the caller named, where it is that user's (sudo -H, a test's own), else the account's.
    struct stat home {};
    const char* named = std::getenv("HOME");
    if (!named || stat(named, &home) != 0 || home.st_uid != account.pw_uid)
        setenv("HOME", account.pw_dir, 1);
    setenv("USER", name.c_str(), 1);
    setenv("LOGNAME", name.c_str(), 1);
    return {};
}

// The command line with the root folder named by `root` instead.
std::vector<std::string> WithRoot(int argc, char** argv, const std::string& rootFlag,
                                  const std::string& root) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == rootFlag && i + 1 < argc) {
            ++i;
        } else if (!arg.starts_with(rootFlag + "=")) {
            args.push_back(arg);
        }
    }
    args.push_back(rootFlag);
    args.push_back(root);
    return args;
}

}  // namespace

std::string LeaveRoot(int argc, char** argv, const std::string& rootFlag) {
    if (geteuid() != 0) {
        // A copy of a panel that left root: the right it was handed comes back to being held.
        if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_BIND_SERVICE, 0, 0) == 1)
            HoldLowPorts();
        return {};
    }
    const fs::path root = RootFolder(argc, argv, rootFlag);
    struct stat info {};
    if (stat(root.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Errno("cannot read the root folder " + root.string());
    const passwd* entry = info.st_uid != 0 ? getpwuid(info.st_uid) : getpwnam(kServiceUser);
    if (!entry) {
        return "no user to run the servers as: " + root.string() +
               " belongs to root and the system has no user " + kServiceUser +
               " (give the root folder to a user: chown -R NAME " + root.string() + ")";
    }
    const passwd account = *entry;
    const std::string name = account.pw_name;
    PosixPlatform os;
    // A root folder on read-only media is copied to the temporary folder by the panel itself.
    if (info.st_uid == 0 && !os.IsReadOnlyFileSystem(root.string())) {
        if (const std::string refused = HandOverWrittenParts(os, root, name); !refused.empty()) {
            return "cannot give " + refused + " of " + root.string() + " to " + name +
                   ": a link or a file with several names is in the way";
        }
    }
    // A folder closed above the root folder (a clone in /root): the user sees it through an
    // access path that only that user may pass.
    std::string seenAt = root.string();
    if (!os.FolderClosedTo(name, root.string()).empty()) {
        if (!os.MountAccessPath(root.string(), {name}))
            return Errno("cannot show " + root.string() + " to " + name);
        seenAt = os.AccessPath(root.string());
    }
    if (std::string kept = KeepHelper(root.string(), seenAt != root.string()); !kept.empty())
        return kept;
    if (std::string became = BecomeUser(account); !became.empty()) return became;
    if (access(seenAt.c_str(), X_OK) != 0) {
        return root.string() + " itself is closed to " + name +
               ", the user the panel and its servers run as: let it in (chmod o+x " +
               root.string() + ") or give the folder to a user (chown -R NAME " + root.string() +
               ")";
    }
    if (seenAt == root.string()) return {};
    // From the access path when the program lies in the root folder (its servers are then known
    // by that path too), else as the program file it is, which the user may not reach by name.
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    const fs::path program = self.parent_path() == root ? fs::path(seenAt) / self.filename()
                                                        : fs::path("/proc/self/exe");
    std::vector<std::string> args = WithRoot(argc, argv, rootFlag, seenAt);
    std::vector<char*> argvAgain = {argv[0]};
    for (std::string& arg : args)
        argvAgain.push_back(arg.data());
    argvAgain.push_back(nullptr);
    fcntl(kRootHelperFd, F_SETFD, 0);
    prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_BIND_SERVICE, 0, 0);
    execv(program.c_str(), argvAgain.data());
    return Errno("cannot run " + program.string());
}

}  // namespace vantorel
