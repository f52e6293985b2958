// /etc/hosts rewritten as root. Only that file, opened without following a link, and only when it
// is a plain file of root's; the notes of an in-place rewrite live in a folder of root's alone.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "helper/helper.h"
#include "helper/root_files.h"

namespace vantorel {

namespace {

constexpr const char* kStateFolder = "/var/lib/vantorel";

Outcome Fail(const std::string& message) {
    return {1, message};
}

IoResult WriteInPlace(int fd, std::size_t oldSize, std::string_view content) {
    const std::string image = InPlaceImage(oldSize, content);
    const ssize_t done = pwrite(fd, image.data(), image.size(), 0);
    if (done != static_cast<ssize_t>(image.size()) || fsync(fd) != 0)
        return {"cannot write /etc/hosts (disk full?)", std::make_error_code(std::errc::io_error)};
    if (image.size() != content.size() && ftruncate(fd, static_cast<off_t>(content.size())) != 0) {
        return {std::string("cannot shorten /etc/hosts: ") + std::strerror(errno),
                std::error_code(errno, std::generic_category())};
    }
    return {};
}

}  // namespace

Outcome RewriteSystemHosts(const HostsSectionText& section, bool withSection) {
    std::string error;
    const Fd etc = OpenRootFolder("/etc", error);
    if (!etc) return Fail(error + "; nothing was written");
    const Fd hosts(openat(etc.get(), "hosts", O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!hosts) {
        return Fail(errno == ELOOP
                        ? "/etc/hosts is a symbolic link; nothing was written"
                        : std::string("cannot open /etc/hosts: ") + std::strerror(errno));
    }
    struct stat info {};
    if (fstat(hosts.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != 0 ||
        !OnlyRootChanges(info)) {
        return Fail(
            "/etc/hosts is not a plain file that only root may change; nothing was written");
    }
    // A file nobody may write was locked on purpose: root does not override that for a panel.
    if ((info.st_mode & 0222) == 0) {
        return Fail(
            "/etc/hosts cannot be written even with administrator rights: nobody has the "
            "permission to write it (chmod u+w /etc/hosts gives it back); nothing was "
            "written");
    }
    const std::optional<std::string> onDisk = ReadAll(hosts.get());
    if (!onDisk) return Fail(std::string("cannot read /etc/hosts: ") + std::strerror(errno));
    const Fd state = OpenRootFolder(kStateFolder, error, 0700);
    if (!state) return Fail(error + "; nothing was written");
    const std::string pendingName = section.prefix + "hosts.pending";
    const std::string backupName = section.prefix + "hosts.backup";
    const std::string old = CompletedHostsText(ReadFileAt(state.get(), pendingName), *onDisk);
    const std::string rewritten = RewriteHostsText(old, section, withSection);
    if (rewritten != *onDisk) {
        IoResult atomic = ReplaceFileAt(etc.get(), "hosts", rewritten, info.st_mode & 07777,
                                        info.st_uid, info.st_gid);
        if (!atomic) {
            // A bind-mounted hosts file (containers) refuses the rename: rewrite it in place,
            // with a copy of the file as it was before any section of this root folder kept
            // first.
            const bool ours = RewriteHostsText(old, section, false) != old;
            if (!ours || !ReadFileAt(state.get(), backupName)) {
                if (IoResult saved = ReplaceFileAt(state.get(), backupName, old, 0600, 0, 0);
                    !saved) {
                    return Fail(atomic.error + "; no copy could be kept (" + saved.error +
                                "), so /etc/hosts was left unchanged");
                }
            }
            ReplaceFileAt(state.get(), pendingName, rewritten, 0600, 0, 0);
            if (IoResult inPlace = WriteInPlace(hosts.get(), onDisk->size(), rewritten); !inPlace) {
                const bool restored =
                    static_cast<bool>(WriteInPlace(hosts.get(), rewritten.size(), *onDisk));
                return Fail(inPlace.error +
                            (restored ? "; the old content was put back"
                                      : "; the old content is in " + std::string(kStateFolder) +
                                            "/" + backupName));
            }
        }
    }
    unlinkat(state.get(), pendingName.c_str(), 0);
    return {};
}

}  // namespace vantorel
