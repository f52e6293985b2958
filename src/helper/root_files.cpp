/*
 * Root reads and writes files in system folders through descriptors opened one step at a time from
 * "/", so no link, and no folder a login user can change, decides where the data lands.
 * OpenRootFolder yields a checked folder's Fd. ReadFileAt and ReplaceFileAt then work only
 * relative to that descriptor. ReplaceFileAt fills a randomly named temporary file beside the
 * target and renames it over the target, so readers see either the old file or the whole new one.
 */
#include "helper/root_files.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantorel {

namespace {

// Debian's system accounts end below this id (SYS_UID_MAX in login.defs); polkit owns its rules
// folder as one.
constexpr uid_t kFirstLoginId = 1000;

// The errno is kept in the error_code beside the text, so a caller can test for one code, such as
// EBUSY.
IoResult Failed(const std::string& what, int code) {
    return {what + ": " + std::strerror(code), std::error_code(code, std::generic_category())};
}

bool WriteAll(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t done = write(fd, content.data(), content.size());
        if (done < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, so a device that takes nothing cannot keep
        // the loop going.
        if (done <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(done));
    }
    return true;
}

// Eight random bytes give sixteen hex digits: "a.crt" becomes ".a.crt.<16 digits>.tmp". The result
// is empty when getrandom falls short.
std::string TemporaryName(const std::string& name) {
    unsigned char random[8] = {};
    if (getrandom(random, sizeof random, 0) != sizeof random) return "";
    std::string hex;
    char digits[3];
    for (unsigned char byte : random) {
        std::snprintf(digits, sizeof digits, "%02x", byte);
        hex += digits;
    }
    return "." + name + "." + hex + ".tmp";
}

}  // namespace

// The held descriptor is closed before the other's is taken; the self check keeps x = std::move(x)
// from closing the descriptor it keeps.
Fd& Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

Fd::~Fd() {
    if (fd_ >= 0) close(fd_);
}

// Owner 0 with mode 0775 passes only when the group id is below 1000; mode 0755 passes whatever
// the group.
bool OnlyRootChanges(const struct stat& info) {
    return info.st_uid < kFirstLoginId && (info.st_mode & S_IWOTH) == 0 &&
           ((info.st_mode & S_IWGRP) == 0 || info.st_gid < kFirstLoginId);
}

Fd OpenRootFolder(const std::string& path, std::string& error, std::optional<mode_t> createMode) {
    if (!path.starts_with('/')) {
        error = path + " is not an absolute path";
        return {};
    }
    // Each step, "/" included, is checked by fstat on its open descriptor before the next step is
    // opened from it, so the check and the use concern the same folder.
    Fd folder(open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    std::string reached;
    std::size_t start = 1;
    while (folder) {
        struct stat info {};
        if (fstat(folder.get(), &info) != 0 || !OnlyRootChanges(info)) {
            error = (reached.empty() ? "/" : reached) + " may be changed by other users than root";
            return {};
        }
        if (start >= path.size()) return folder;
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string step = path.substr(start, end - start);
        start = end + 1;
        // Doubled slashes and "." name the folder already reached. ".." is refused because it
        // would leave that checked folder.
        if (step.empty() || step == ".") continue;
        if (step == "..") {
            error = path + " goes up with \"..\"";
            return {};
        }
        reached += "/" + step;
        // O_NOFOLLOW with O_DIRECTORY opens the step only when it is a folder itself and not a
        // link to one.
        int next =
            openat(folder.get(), step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT && createMode) {
            // A folder made meanwhile by someone else is checked like any other step.
            if (mkdirat(folder.get(), step.c_str(), *createMode) != 0 && errno != EEXIST) {
                error = Failed("cannot make " + reached, errno).error;
                return {};
            }
            next =
                openat(folder.get(), step.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            error = errno == ENOTDIR || errno == ELOOP
                        ? reached + " is a link or not a folder"
                        : Failed("cannot open " + reached, errno).error;
            return {};
        }
        folder = Fd(next);
    }
    // This is reached only when "/" could not be opened, since every later failure returns inside
    // the loop.
    error = "cannot open /";
    return {};
}

std::optional<std::string> ReadAll(int fd) {
    std::string content;
    char buffer[65536];
    for (off_t at = 0;;) {
        // pread from offset 0 reads the whole file whatever the descriptor's current position.
        const ssize_t got = pread(fd, buffer, sizeof buffer, at);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return content;
        content.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
}

std::optional<std::string> ReadFileAt(int folder, const std::string& name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO put in the file's place; the S_ISREG test
    // then refuses it.
    Fd file(openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return ReadAll(file.get());
}

IoResult ReplaceFileAt(int folder, const std::string& name, std::string_view content, mode_t mode,
                       uid_t uid, gid_t gid, const BeforeReplace& check) {
    const std::string temp = TemporaryName(name);
    if (temp.empty()) return Failed("cannot draw a temporary name", errno);
    // O_EXCL with mode 0600 ensures the file is new and that only root can read it while it is
    // incomplete.
    Fd file(
        openat(folder, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) return Failed("cannot create a temporary file for " + name, errno);
    IoResult result;
    if (!WriteAll(file.get(), content)) {
        result = Failed("cannot write " + name, errno ? errno : ENOSPC);
    } else if (fchown(file.get(), uid, gid) != 0 || fchmod(file.get(), mode) != 0) {
        result = Failed("cannot give the new " + name + " its owner and mode", errno);
    } else if (fsync(file.get()) != 0) {
        result = Failed("cannot write " + name, errno);
    } else if (IoResult checked = check ? check(temp) : IoResult{}; !checked) {
        result = checked;
    } else if (renameat(folder, temp.c_str(), folder, name.c_str()) != 0) {
        result = Failed("cannot replace " + name, errno);
    } else {
        return {};
    }
    // Each failure after the temporary file exists removes it, so an aborted replace leaves only
    // the old file.
    unlinkat(folder, temp.c_str(), 0);
    return result;
}

}  // namespace vantorel
