/*
 * Implements Linux platform services: facts read from the kernel, /proc and the environment, drive
 * letters kept as symbolic links, and access paths that bind-mount a folder under root-owned gate
 * folders. The drive calls check the per-user link folder under TempDir() with CheckDriveFolder
 * before touching a link. MountAccessPath names its mount point through AccessPath, builds the
 * gates with MakeRootFolder and LetPass, then mounts. UnmountAccessPath undoes this, and both use
 * SameFolder to see whether the mount stands.
 */
#include "platform/posix/posix_platform.h"

#include <grp.h>
#include <linux/posix_acl.h>
#include <linux/posix_acl_xattr.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/posix/procfs.h"

namespace vantorel {

namespace {
// Root of all access paths; each mounted folder gets a hash-named gate folder under it.
constexpr const char* kAccessPathFolder = "/run/vantorel-roots";
}  // namespace

const PlatformConstants& PosixPlatform::Constants() const {
    static const PlatformConstants constants{
        .exeSuffix = "",
        .pathSeparator = '/',
        .pathListSeparator = ':',
        .lineEnd = "\n",
        .caseSensitivePaths = true,
        .hostsFile = "/etc/hosts",
        .systemPathPart = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
    };
    return constants;
}

std::string PosixPlatform::ExecutablePath() const {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string PosixPlatform::TempDir() const {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    // Trailing slashes go so callers can append "/name": "/tmp//" becomes "/tmp", while "/" stays.
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

std::uint32_t PosixPlatform::OwnPid() const {
    return static_cast<std::uint32_t>(getpid());
}

std::uint64_t PosixPlatform::TickCount() const {
    // steady_clock never steps back when the wall clock is set; only differences between calls
    // mean anything.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool PosixPlatform::IsAdmin() const {
    return geteuid() == 0;
}

bool PosixPlatform::Is64Bit() const {
    utsname name{};
    if (uname(&name) != 0) return sizeof(void*) == 8;
    std::string machine = name.machine;
    // If uname fails, the build's pointer size decides; machine names like x86_64 or aarch64
    // contain "64".
    return machine.find("64") != std::string::npos;
}

bool PosixPlatform::IsReadOnlyFileSystem(const std::string& folder) const {
    struct statvfs info {};
    return statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

std::optional<std::string> PosixPlatform::GetEnv(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool PosixPlatform::SetEnv(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

namespace {

std::string LowerLetter(const std::string& letter) {
    std::string lower = letter;
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

// Only a single letter names a drive: anything else could lead the link out of its folder.
bool IsLetter(const std::string& letter) {
    return letter.size() == 1 &&
           ((letter[0] >= 'a' && letter[0] <= 'z') || (letter[0] >= 'A' && letter[0] <= 'Z'));
}

// Missing: no folder yet. Ours: a directory of the effective user with no group or other write
// bit. Foreign: anything else.
enum class FolderState { Missing, Ours, Foreign };

// The drive folder lies in the shared temporary folder: one that another user made (or made
// writable for others) could point our letters anywhere, so it is not used.
FolderState CheckDriveFolder(const std::string& folder) {
    // lstat does not follow a symbolic link standing in the folder's place, so such a link fails
    // the directory test and counts as Foreign.
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0) {
        return errno == ENOENT ? FolderState::Missing : FolderState::Foreign;
    }
    if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & 022) != 0) {
        return FolderState::Foreign;
    }
    return FolderState::Ours;
}

std::optional<std::string> ReadLink(const std::string& link) {
    std::error_code ec;
    auto target = std::filesystem::read_symlink(link, ec);
    if (ec) return std::nullopt;
    return target.string();
}

std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

}  // namespace

std::string PosixPlatform::DriveLinkPath(const std::string& letter) const {
    // Uses the real uid. Example: with TMPDIR unset, uid 1000 and letter "D", the path is
    // "/tmp/vantorel-drives-1000/d".
    return TempDir() + "/vantorel-drives-" + std::to_string(getuid()) + "/" + LowerLetter(letter);
}

// nullopt means no drive is defined; an empty string means something is in the way (a foreign
// folder, a non-link or an unreadable link); otherwise the link's target is returned.
std::optional<std::string> PosixPlatform::DriveTarget(const std::string& letter) const {
    if (!IsLetter(letter)) return std::nullopt;
    const std::string link = DriveLinkPath(letter);
    switch (CheckDriveFolder(std::filesystem::path(link).parent_path().string())) {
        case FolderState::Missing:
            return std::nullopt;
        case FolderState::Foreign:
            return std::string();
        case FolderState::Ours:
            break;
    }
    struct stat info {};
    if (lstat(link.c_str(), &info) != 0) {
        if (errno == ENOENT) return std::nullopt;
        return std::string();
    }
    if (!S_ISLNK(info.st_mode)) return std::string();
    return ReadLink(link).value_or(std::string());
}

bool PosixPlatform::DefineDrive(const std::string& letter, const std::string& target) {
    if (!IsLetter(letter)) return false;
    const std::string link = DriveLinkPath(letter);
    const std::string folder = std::filesystem::path(link).parent_path().string();
    // Traversable by everyone (servers that run as another user reach the root folder through
    // the link), listable and writable by the panel's user only.
    if (mkdir(folder.c_str(), 0711) != 0 && errno != EEXIST) return false;
    if (CheckDriveFolder(folder) != FolderState::Ours || chmod(folder.c_str(), 0711) != 0) {
        return false;
    }
    // symlink fails when the name exists, so a defined drive is never replaced; the target text is
    // stored without being checked.
    return symlink(target.c_str(), link.c_str()) == 0;
}

bool PosixPlatform::RemoveDrive(const std::string& letter, const std::string& target) {
    if (!IsLetter(letter)) return false;
    const std::string link = DriveLinkPath(letter);
    if (CheckDriveFolder(std::filesystem::path(link).parent_path().string()) != FolderState::Ours) {
        return false;
    }
    // The link is removed only while it still holds exactly this target text; a missing link
    // (nullopt) never matches.
    if (ReadLink(link) != target) return false;
    return unlink(link.c_str()) == 0;
}

std::optional<Identity> LookUpUser(const std::string& name) {
    passwd* entry = getpwnam(name.c_str());
    if (!entry) return std::nullopt;
    Identity identity{entry->pw_uid, entry->pw_gid, std::vector<gid_t>(32)};
    int count = static_cast<int>(identity.groups.size());
    // If the groups don't fit, getgrouplist returns -1 and stores the needed count in count, so
    // the second call gets a buffer that large.
    if (getgrouplist(name.c_str(), identity.gid, identity.groups.data(), &count) < 0) {
        identity.groups.resize(static_cast<std::size_t>(count));
        if (getgrouplist(name.c_str(), identity.gid, identity.groups.data(), &count) < 0) {
            count = 0;
        }
    }
    identity.groups.resize(static_cast<std::size_t>(count));
    return identity;
}

// Returns the first folder along path that the user cannot search; empty when all are open, the
// user is unknown or root, or stat fails.
std::string PosixPlatform::FolderClosedTo(const std::string& user, const std::string& path) const {
    const std::optional<Identity> identity = LookUpUser(user);
    if (!identity || identity->uid == 0) return {};
    const uid_t uid = identity->uid;
    const std::vector<gid_t>& groups = identity->groups;
    auto mayEnter = [&](const struct stat& info) {
        // As in the kernel's mode check, the first matching class decides: an owner without u+x is
        // refused even if others have x.
        if (info.st_uid == uid) return (info.st_mode & S_IXUSR) != 0;
        if (std::find(groups.begin(), groups.end(), info.st_gid) != groups.end()) {
            return (info.st_mode & S_IXGRP) != 0;
        }
        return (info.st_mode & S_IXOTH) != 0;
    };
    std::string folder;
    const std::filesystem::path whole = std::filesystem::path(path).lexically_normal();
    for (const auto& part : whole) {
        if (part == "/") {
            folder = "/";
        } else {
            // No second slash is added after the root; "/srv/site/www" checks "/", "/srv",
            // "/srv/site" and "/srv/site/www" in turn.
            if (folder.size() > 1) folder += '/';
            folder += part.string();
        }
        struct stat info {};
        if (stat(folder.c_str(), &info) != 0) return {};
        // Files are skipped. Example: /srv/site with mode 0750, owned by another user, in a group
        // the user lacks, is returned.
        if (S_ISDIR(info.st_mode) && !mayEnter(info)) return folder;
    }
    return {};
}

std::string PosixPlatform::AccessPath(const std::string& folder) const {
    // FNV-1a: stable between runs and copies, so a panel that lost its state (killed, or a
    // vantorelctl stop) finds the path again.
    std::uint64_t hash = 1469598103934665603ULL;
    for (unsigned char c : folder) {
        hash ^= c;
        hash *= 1099511628211ULL;
    }
    char name[17];
    // The hash is of the text, so "/srv/a" and "/srv/a/" get different paths.
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return std::string(kAccessPathFolder) + "/" + name + "/root";
}

namespace {

// A bind mount point stats with the mounted folder's device and inode, so this tells whether the
// mount stands.
bool SameFolder(const std::string& a, const std::string& b) {
    struct stat first {
    }, second{};
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A folder of root's that only root may change; false when something else has its name.
bool MakeRootFolder(const char* path, mode_t mode) {
    if (mkdir(path, mode) != 0 && errno != EEXIST) return false;
    struct stat info {};
    // Refuses a symbolic link or a folder not owned by uid 0; chmod sets the mode whatever the
    // umask or an earlier mode.
    return lstat(path, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == 0 &&
           chmod(path, mode) == 0;
}

// Lets exactly these users pass through the folder (and root, its owner): a POSIX access ACL
// with one search-only entry per user. False where the file system keeps no ACLs.
bool LetPass(const std::string& folder, const std::vector<std::string>& users) {
    std::vector<uid_t> uids;
    for (const std::string& user : users) {
        if (const passwd* account = getpwnam(user.c_str())) uids.push_back(account->pw_uid);
    }
    // The kernel takes named-user entries only in rising uid order without repeats.
    std::sort(uids.begin(), uids.end());
    uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
    std::vector<posix_acl_xattr_entry> entries;
    auto add = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
        entries.push_back(
            {static_cast<__le16>(tag), static_cast<__le16>(perm), static_cast<__le32>(id)});
    };
    // Root as owner gets rwx (7), each named user search only (1), and group and others nothing;
    // the mask of 1 caps named users at search.
    add(ACL_USER_OBJ, 7, ACL_UNDEFINED_ID);
    for (uid_t uid : uids)
        add(ACL_USER, 1, uid);
    add(ACL_GROUP_OBJ, 0, ACL_UNDEFINED_ID);
    add(ACL_MASK, 1, ACL_UNDEFINED_ID);
    add(ACL_OTHER, 0, ACL_UNDEFINED_ID);
    std::vector<char> value(sizeof(posix_acl_xattr_header) +
                            entries.size() * sizeof(posix_acl_xattr_entry));
    const posix_acl_xattr_header header{static_cast<__le32>(POSIX_ACL_XATTR_VERSION)};
    std::memcpy(value.data(), &header, sizeof header);
    std::memcpy(value.data() + sizeof header, entries.data(),
                entries.size() * sizeof(posix_acl_xattr_entry));
    // Fails where the file system keeps no ACLs; the caller then falls back to a plain mode.
    return setxattr(folder.c_str(), "system.posix_acl_access", value.data(), value.size(), 0) == 0;
}

}  // namespace

// Needs effective root: MakeRootFolder accepts only root-owned folders, and mount needs the
// privilege.
bool PosixPlatform::MountAccessPath(const std::string& folder,
                                    const std::vector<std::string>& users) {
    const std::string path = AccessPath(folder);
    if (SameFolder(path, folder)) return true;
    // The folder above the path is the root folder's own: only the users its servers run as may
    // pass (the folder's own rights apply after that). Where no ACL can be kept, anyone may pass
    // who knows the name, as through any folder of the system.
    const std::string gate = std::filesystem::path(path).parent_path().string();
    // The top folder is 0755 so all can reach the gates; each gate starts at 0700 until LetPass
    // opens it.
    if (!MakeRootFolder(kAccessPathFolder, 0755) || !MakeRootFolder(gate.c_str(), 0700)) {
        return false;
    }
    // Without ACLs, 0711 lets everyone search the gate but only root list it.
    if (!LetPass(gate, users) && chmod(gate.c_str(), 0711) != 0) return false;
    // An existing mount point is reused; MS_NODEV and MS_NOSUID reach a bind mount only through
    // the remount that follows.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) return false;
    // Read-write as the folder itself; no device files or set-id programs through it.
    return mount(folder.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_NODEV | MS_NOSUID,
                 nullptr) == 0;
}

// Returns false when the path does not show this folder, so nothing else mounted there is undone.
bool PosixPlatform::UnmountAccessPath(const std::string& folder) {
    const std::string path = AccessPath(folder);
    if (!SameFolder(path, folder)) return false;
    // Detached: a file a server still has open keeps the mount alive for it alone.
    if (umount2(path.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW) != 0) return false;
    // Removes the mount point, then the gate; results are ignored, so a folder that is not empty
    // stays.
    rmdir(path.c_str());
    rmdir(std::filesystem::path(path).parent_path().c_str());
    return true;
}

std::optional<std::uint64_t> PosixPlatform::UptimeSeconds() const {
    // The first number in /proc/uptime is seconds since boot with a fraction: "12345.67" gives
    // 12345.
    auto text = procfs::ReadFile("/proc/uptime");
    if (!text) return std::nullopt;
    char* end = nullptr;
    double seconds = std::strtod(text->c_str(), &end);
    if (end == text->c_str() || seconds < 0) return std::nullopt;
    return static_cast<std::uint64_t>(seconds);
}

std::string PosixPlatform::MachineId() const {
    for (const char* file : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        if (auto text = procfs::ReadFile(file)) {
            std::string id = FirstLine(*text);
            if (!id.empty()) return id;
        }
    }
    return {};
}

}  // namespace vantorel
