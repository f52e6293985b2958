/*
 * Declares WindowsPlatform, whose every member function overrides the Platform interface with
 * Win32 calls. Text crosses the boundary as UTF-8 and is converted with Wide and Utf8 around each
 * wide call. Services with no Windows counterpart either succeed without acting, as CopyFileOwner,
 * ShareWithGroup and the access-path mounts do, or return empty text, as UserGroup and
 * FolderClosedTo do. The drive methods build on DriveTarget: defining needs it to report nothing,
 * and removing needs it to report the same folder.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantorel {

// The Win32 implementation of the operating-system services.
class WindowsPlatform : public Platform {
  public:
    // Computed once, on the first call, into a function-local static; the hosts path and the
    // system PATH part come from the system directory.
    const PlatformConstants& Constants() const override;
    std::string ExecutablePath() const override;
    std::string TempDir() const override;
    std::uint32_t OwnPid() const override;
    std::uint64_t TickCount() const override;
    // Reads the elevation of the process token; only when that query fails does membership of the
    // built-in Administrators group decide.
    bool IsAdmin() const override;
    bool Is64Bit() const override;
    bool IsReadOnlyFileSystem(const std::string& folder) const override;
    // nullopt only when the variable is absent; a variable set to nothing gives an empty string.
    std::optional<std::string> GetEnv(const std::string& name) const override;
    bool SetEnv(const std::string& name, const std::string& value) override;
    int RunAndWait(const LaunchOptions& launch) override;
    bool CopyFileOwner(const std::string& from, const std::string& to) override;
    std::string FileOwner(const std::string& path) const override;
    // Walks relative one component at a time below base and fails on the first one that is missing
    // or a reparse point; user and depth are not used.
    bool HandOver(const std::string& base, const std::string& relative, const std::string& user,
                  HandOverDepth depth) override;
    bool ShareWithGroup(const std::string& path, const std::string& user) override;
    std::string UserGroup(const std::string& user) const override;
    // Knows only the user this process runs as, matched ignoring case; an empty user means that
    // one.
    std::optional<UserAccount> Account(const std::string& user) const override;
    std::string HashPassword(const std::string& password) const override;
    std::optional<HelperAnswer> RunHelper(const std::vector<std::string>& words,
                                          const std::string& input) override;
    void FlushDnsCache() override;

    // Drives: DOS device names, as `subst` makes them.
    std::string DriveLinkPath(const std::string& letter) const override;
    // nullopt when the letter has no definition and is not in use, empty text for a letter in use
    // that is no folder mapping, else the mapped folder without its NT prefix.
    std::optional<std::string> DriveTarget(const std::string& letter) const override;
    bool DefineDrive(const std::string& letter, const std::string& target) override;
    bool RemoveDrive(const std::string& letter, const std::string& target) override;
    // Servers run as the panel's own user on Windows: every folder is theirs to reach.
    std::string FolderClosedTo(const std::string& user, const std::string& path) const override;
    std::string AccessPath(const std::string& folder) const override;
    bool MountAccessPath(const std::string& folder, const std::vector<std::string>& users) override;
    bool UnmountAccessPath(const std::string& folder) override;

    std::vector<ProcessInfo> ListProcesses() const override;
    bool ProcessExists(std::uint32_t pid) const override;
    bool Terminate(std::uint32_t pid) override;
    bool StopGracefully(std::uint32_t pid) override;
    std::optional<std::uint32_t> Launch(const LaunchOptions& launch) override;
    bool OpenDocument(const std::string& target, const std::string& program) override;
    AddressOpening OpenAddress(const std::string& url, const std::string& browser) override;
    bool OpeningFailed(std::intptr_t handle) override;
    bool OpenConsole(const std::string& script, const std::string& workDir) override;

    std::vector<TcpRow> ReadTcpTable() const override;
    std::vector<InterfaceAddress> ListInterfaceAddresses() const override;
    bool CanListen(const std::string& address, std::uint16_t port) override;
    std::string FirstAnswer(const std::string& address, std::uint16_t port,
                            const std::string& request, int timeoutMs) override;

    // Autorun is a value of the user's Run key; shortcuts are shell links read with IShellLinkW.
    bool SetAutorun(const std::string& title, const std::string& exeHash,
                    const std::string& program, bool on) override;
    bool IsAutorun(const std::string& title, const std::string& exeHash) const override;
    std::string ShortcutTarget(const std::string& shortcutPath) const override;
    std::optional<LaunchOptions> ShortcutLaunch(const std::string& shortcutPath) const override;

    std::optional<std::uint64_t> UptimeSeconds() const override;
    std::string MachineId() const override;
};

// The user's Run key, where autorun values live.
extern const wchar_t* const kRunKey;

}  // namespace vantorel
