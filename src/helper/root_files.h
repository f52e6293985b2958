#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/file_io.h"

// Files that a program running as root writes in the system's folders. Every path is opened one
// step at a time from "/" without following a link, and each step must be a folder that only
// root (or a system account) can change, so nobody can steer a write by a link or a folder swapped
// in on the way.

namespace vantorel {

// An open file descriptor that closes with its owner.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Fd& operator=(Fd&& other) noexcept;
    Fd(const Fd&) = delete;
    ~Fd();
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
};

// True when no login user can change the file or folder: owned by root or a system account, and
// writable by no group but such an account's and by nobody else.
bool OnlyRootChanges(const struct stat& info);

// Opens the folder at the absolute `path`; missing steps are made with `createMode` when given
// (owned by root). An empty Fd and the reason in `error` when a step is a link, not a folder, or
// open to other users.
Fd OpenRootFolder(const std::string& path, std::string& error,
                  std::optional<mode_t> createMode = std::nullopt);

// The whole content of an open file, from its start.
std::optional<std::string> ReadAll(int fd);
// A file in `folder` read without following a link; nullopt when it is missing, a link or not a
// plain file.
std::optional<std::string> ReadFileAt(int folder, const std::string& name);

// Puts `content` in place of `name` in `folder` atomically: written to a new temporary file
// beside it, given the mode and owner, flushed to the disk, checked by `check` (given the
// temporary file's name in the folder), renamed over the old one. The code tells a refused rename
// (EBUSY for a mount point) from other failures.
IoResult ReplaceFileAt(int folder, const std::string& name, std::string_view content, mode_t mode,
                       uid_t uid, gid_t gid, const BeforeReplace& check = {});

}  // namespace vantorel
