// The certificate authority in the system's store: a file of its own under
// /usr/local/share/ca-certificates, which update-ca-certificates gathers into /etc/ssl/certs.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helper/helper.h"
#include "helper/root_files.h"

namespace vantorel {

namespace {

constexpr const char* kStoreFolder = "/usr/local/share/ca-certificates";

// An id of "abc" gives "vantorel-abc.crt"; update-ca-certificates takes the .crt files of that
// folder.
std::string StoreName(const std::string& id) {
    return "vantorel-" + id + ".crt";
}

// Runs update-ca-certificates from the system's own folders with nothing of the caller's
// environment. Its report goes to standard error, which `serve` leaves free for such output.
Outcome UpdateStore() {
    const pid_t child = fork();
    if (child < 0)
        return {1, std::string("cannot start update-ca-certificates: ") + strerror(errno)};
    if (child == 0) {
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        // The tool's output goes to standard error, which keeps standard output free for the
        // answer lines of serve.
        dup2(STDERR_FILENO, STDOUT_FILENO);
        char* const env[] = {const_cast<char*>("PATH=/usr/sbin:/usr/bin:/sbin:/bin"),
                             const_cast<char*>("LC_ALL=C"), nullptr};
        // execve returns only on failure, so the second path is tried when the first cannot run,
        // and 127 ends the child when neither runs.
        for (const char* program :
             {"/usr/sbin/update-ca-certificates", "/usr/bin/update-ca-certificates"}) {
            char* const argv[] = {const_cast<char*>(program), nullptr};
            execve(program, argv, env);
        }
        _exit(127);
    }
    int status = 0;
    // The wait is retried after a signal, so the status read is the ended child's.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return {1, "update-ca-certificates failed (" +
                   std::string(WIFEXITED(status) && WEXITSTATUS(status) == 127
                                   ? "not installed"
                                   : "status " + std::to_string(WEXITSTATUS(status))) +
                   ")"};
}

}  // namespace

Outcome AddAuthority(const std::string& id, const std::string& pem) {
    std::string error;
    // Missing folders on the way are made with mode 0755, and the file is written as 0644, owned
    // by root.
    const Fd store = OpenRootFolder(kStoreFolder, error, 0755);
    if (!store) return {1, error};
    if (IoResult written = ReplaceFileAt(store.get(), StoreName(id), pem, 0644, 0, 0); !written)
        return {1, written.error};
    return UpdateStore();
}

Outcome RemoveAuthority(const std::string& id) {
    std::string error;
    const Fd store = OpenRootFolder(kStoreFolder, error);
    if (!store) return {1, error};
    if (unlinkat(store.get(), StoreName(id).c_str(), 0) != 0) {
        // A missing file counts as removed, and the store is then not rebuilt.
        if (errno == ENOENT) return {};
        return {1, "cannot remove " + std::string(kStoreFolder) + "/" + StoreName(id) + ": " +
                       strerror(errno)};
    }
    return UpdateStore();
}

}  // namespace vantorel
