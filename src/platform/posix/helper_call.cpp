// The privileged helper is reached through sudo when its install gave this user a rule that asks
// for no password, else through pkexec, whose polkit agent asks on the desktop.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/leave_root.h"
#include "platform/posix/posix_platform.h"
#include "platform/privileged_helper.h"

extern char** environ;

namespace vantorel {

namespace {

struct Finished {
    int status = -1;  // the exit code; -1 when the program could not be run or was killed
    std::string output;
};

// Runs a program with `input` as its standard input and its output and errors gathered. The
// input lies in a memory file, so a program that ends before reading it cannot block the panel.
Finished RunGathering(const std::vector<std::string>& command, const std::string& input) {
    Finished finished;
    const int in = memfd_create("vantorel-helper-input", MFD_CLOEXEC);
    int out[2];
    if (in < 0) return finished;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in);
        return finished;
    }
    const bool written =
        write(in, input.data(), input.size()) == static_cast<ssize_t>(input.size()) &&
        lseek(in, 0, SEEK_SET) == 0;
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
    pid_t child = -1;
    const bool started =
        written && posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(in);
    close(out[1]);
    char buffer[4096];
    for (ssize_t got; started && ((got = read(out[0], buffer, sizeof buffer)) > 0 ||
                                  (got < 0 && errno == EINTR));) {
        if (got > 0) finished.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    if (!started) return finished;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) finished.status = WEXITSTATUS(status);
    return finished;
}

// The last line the program wrote: the helper says why in one line, after whatever sudo or
// pkexec said before it.
std::string LastLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    const std::size_t cut = text.find_last_of('\n');
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// A panel that was started as root asks the helper it kept when it left root (leave_root.h): the
// same words, each ended by a NUL, the input as one more word, an empty word at the end; the
// answer is one line, "0" or "1 <why>".
HelperAnswer AskKeptHelper(const std::vector<std::string>& words, const std::string& input) {
    std::string request;
    for (const std::string& word : words)
        request.append(word).push_back('\0');
    if (!input.empty()) request.append(input).push_back('\0');
    request.push_back('\0');
    for (std::size_t sent = 0; sent < request.size();) {
        const ssize_t done =
            send(kRootHelperFd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return {-1, "the helper kept by the panel has ended"};
        sent += static_cast<std::size_t>(done);
    }
    std::string line;
    char c;
    for (ssize_t got; (got = read(kRootHelperFd, &c, 1)) != 0 && line.size() < 4096;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 || c == '\n') break;
        line += c;
    }
    if (line == "0") return {0, ""};
    if (line.starts_with("1 ")) return {1, line.substr(2)};
    return {-1, "the helper kept by the panel did not answer"};
}

}  // namespace

std::optional<HelperAnswer> PosixPlatform::RunHelper(const std::vector<std::string>& words,
                                                     const std::string& input) {
    if (GetEnv(kRootHelperVariable)) {
        return words.empty() ? HelperAnswer{0, ""} : AskKeptHelper(words, input);
    }
    const std::string path = kHelperPath;
    if (access(kHelperPath, X_OK) != 0) {
        return HelperAnswer{-1, "the privileged helper " + path + " is not installed"};
    }
    std::vector<std::string> command;
    // Asked of sudo once the rule is there: every menu rebuild and start asks whether the helper
    // can be reached, and a rule once installed stays (a removed one shows in the next write).
    helperThroughSudo_ =
        helperThroughSudo_ ||
        (FindOnPath("sudo") && RunGathering({"sudo", "-n", "-l", path}, "").status == 0);
    if (helperThroughSudo_) {
        command = {"sudo", "-n", path};
    } else if ((GetEnv("DISPLAY") || GetEnv("WAYLAND_DISPLAY")) && FindOnPath("pkexec")) {
        command = {"pkexec", path};
    } else {
        return HelperAnswer{-1, "the privileged helper " + path +
                                    " is not allowed to this user without a password, and there "
                                    "is no desktop to ask for one"};
    }
    if (words.empty()) return HelperAnswer{0, ""};
    command.insert(command.end(), words.begin(), words.end());
    const Finished finished = RunGathering(command, input);
    // pkexec: 126 when the user dismissed or failed the authentication, 127 when it could not
    // ask at all.
    if (finished.status == 0 || finished.status == 1 || finished.status == 2) {
        return HelperAnswer{finished.status, LastLine(finished.output)};
    }
    const std::string said = LastLine(finished.output);
    return HelperAnswer{
        -1, command[0] + " did not run the privileged helper" + (said.empty() ? "" : ": " + said)};
}

}  // namespace vantorel
