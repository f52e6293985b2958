#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/posix_platform.h"

namespace vantorel {

namespace {

// The user to switch to in the child, looked up before fork (getpwnam is not fork-safe).
struct Identity {
    uid_t uid;
    gid_t gid;
};

std::optional<Identity> LookUpUser(const std::string& name) {
    if (name.empty()) return std::nullopt;
    passwd* entry = getpwnam(name.c_str());
    if (!entry) return std::nullopt;
    return Identity{entry->pw_uid, entry->pw_gid};
}

}  // namespace

int PosixPlatform::RunAndWait(const LaunchOptions& launch) {
    std::optional<Identity> identity = LookUpUser(launch.runAsUser);
    if (!launch.runAsUser.empty() && !identity) return -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(launch.program.c_str()));
    for (const std::string& arg : launch.args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, STDIN_FILENO);
        if (!launch.logFile.empty()) {
            int log = open(launch.logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
            if (log >= 0) {
                dup2(log, STDOUT_FILENO);
                dup2(log, STDERR_FILENO);
            }
        }
        if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0) _exit(127);
        if (identity && (setgid(identity->gid) != 0 || setuid(identity->uid) != 0)) _exit(126);
        execv(launch.program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status) == 127 ? -1 : WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

bool PosixPlatform::CopyFileOwner(const std::string& from, const std::string& to) {
    struct stat info {};
    if (stat(from.c_str(), &info) != 0) return false;
    return chown(to.c_str(), info.st_uid, info.st_gid) == 0;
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
