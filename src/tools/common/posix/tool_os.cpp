/*
 * Linux versions of the module programs' operating-system calls, on file descriptors and errno.
 * Failures become text through Why, which adds a disk-space hint. End requests go through one flag
 * set by a signal handler: NoteEndRequests installs it for SIGTERM, SIGINT and SIGHUP,
 * EndRequested reads the flag, and SleepToNextSecond relies on the signal cutting its sleep short.
 * libcurl is loaded at run time with dlopen and its functions are found with dlsym.
 */
#include "tools/common/tool_os.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

namespace vantorel::tools {

namespace {

// volatile sig_atomic_t is the type a signal handler may set and the main flow read; it only ever
// goes from 0 to 1.
volatile sig_atomic_t g_endRequested = 0;

void OnEndSignal(int) {
    g_endRequested = 1;
}

std::string Why(int error) {
    std::string text = std::strerror(error);
    if (error == ENOSPC || error == EDQUOT) text += " (free some disk space)";
    return text;
}

// A write may take fewer bytes than asked: with 100 bytes and 60 written, the loop writes the
// other 40. EINTR is retried; any other error returns false with errno kept for the caller.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::tm LocalTime(std::time_t seconds) {
    std::tm local{};
    localtime_r(&seconds, &local);
    return local;
}

std::tm UtcTime(std::time_t seconds) {
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    return utc;
}

std::uint32_t ProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

std::string ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

bool AppendToFile(const std::string& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A single write only: a short write is not continued, so false comes back instead of a line
    // split across two writes.
    ssize_t written;
    do {
        written = write(fd, bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    const bool closed = close(fd) == 0;
    return closed && written == static_cast<ssize_t>(bytes.size());
}

bool WriteNewFile(const std::string& path, std::string_view bytes, bool* created,
                  std::string* error) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    *created = fd >= 0;
    if (fd < 0) {
        *error = Why(errno);
        return false;
    }
    // The first error wins: close's errno is used only when the writes succeeded.
    int failure = WriteAll(fd, bytes) ? 0 : errno;
    if (close(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return true;
    unlink(path.c_str());
    *error = Why(failure);
    return false;
}

bool RenameNoReplace(const std::string& from, const std::string& to, bool* taken,
                     std::string* error) {
    *taken = false;
    // link(), unlike rename(), never replaces a file. Where hard links are refused (a FAT
    // stick), a rename that will not replace serves.
    bool done = link(from.c_str(), to.c_str()) == 0;
    if (done) {
        unlink(from.c_str());
    } else if (errno == EPERM || errno == EOPNOTSUPP || errno == ENOSYS) {
        done = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
        // EINVAL or ENOSYS mean the flag or call is unsupported; the name is then checked by hand,
        // with EEXIST set so a taken name is reported as below.
        if (!done && (errno == EINVAL || errno == ENOSYS)) {
            if (access(to.c_str(), F_OK) == 0) {
                errno = EEXIST;
            } else {
                done = rename(from.c_str(), to.c_str()) == 0;
            }
        }
    }
    if (done) return true;
    *taken = errno == EEXIST;
    if (!*taken) *error = Why(errno);
    return false;
}

void RemoveFile(const std::string& path) {
    unlink(path.c_str());
}

void BinaryStandardStreams() {}

void* OpenCurlLibrary(std::string* error) {
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        *error = std::string("cannot load libcurl (install the package libcurl4): ") + dlerror();
    return library;
}

void* LibrarySymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void NoteEndRequests() {
    // Zero-initialized, so sa_flags lacks SA_RESTART: a blocking call hit by one of these signals
    // returns with EINTR.
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

bool EndRequested() {
    return g_endRequested != 0;
}

void SleepToNextSecond() {
    // nanosleep returns early on a signal, so an end request is seen at once.
    using namespace std::chrono;
    const auto now = system_clock::now().time_since_epoch();
    // With now at 12.3456 s, the part past the whole second is 0.3456 s, leaving 0.6544 s, a pause
    // of 654,400,000 ns.
    const auto rest = seconds(1) - (now - duration_cast<seconds>(now));
    timespec pause{0, static_cast<long>(duration_cast<nanoseconds>(rest).count())};
    nanosleep(&pause, nullptr);
}

}  // namespace vantorel::tools
