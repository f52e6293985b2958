#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantorel {

// A user of the system with every group it belongs to: what a process switching to it gets (a
// launch looks it up before fork, where the user and group databases are not safe to read) and
// what decides which folders it may enter.
struct Identity {
    uid_t uid;
    gid_t gid;
    std::vector<gid_t> groups;
};
std::optional<Identity> LookUpUser(const std::string& name);

// The Linux implementation of the operating-system services.
class PosixPlatform : public Platform {
  public:
    const PlatformConstants& Constants() const override;
    std::string ExecutablePath() const override;
    std::string TempDir() const override;
    std::uint32_t OwnPid() const override;
    std::uint64_t TickCount() const override;
    bool IsAdmin() const override;
    bool Is64Bit() const override;
    bool IsReadOnlyFileSystem(const std::string& folder) const override;
    std::optional<std::string> GetEnv(const std::string& name) const override;
    bool SetEnv(const std::string& name, const std::string& value) override;
    int RunAndWait(const LaunchOptions& launch) override;
    bool CopyFileOwner(const std::string& from, const std::string& to) override;
    std::string FileOwner(const std::string& path) const override;
    bool HandOver(const std::string& base, const std::string& relative, const std::string& user,
                  HandOverDepth depth) override;
    bool ShareWithGroup(const std::string& path, const std::string& user) override;
    std::string UserGroup(const std::string& user) const override;
    std::optional<UserAccount> Account(const std::string& user) const override;
    std::string HashPassword(const std::string& password) const override;
    std::optional<HelperAnswer> RunHelper(const std::vector<std::string>& words,
                                          const std::string& input) override;
    void FlushDnsCache() override;

    // Drive links: symbolic links named after the letter in a private per-user folder.
    std::string DriveLinkPath(const std::string& letter) const override;
    std::optional<std::string> DriveTarget(const std::string& letter) const override;
    bool DefineDrive(const std::string& letter, const std::string& target) override;
    bool RemoveDrive(const std::string& letter, const std::string& target) override;
    // Access paths: bind mounts under /run/vantorel-roots, named after the folder.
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
    std::optional<int> RunInConsole(const std::string& script, const std::string& workDir) override;

    std::vector<TcpRow> ReadTcpTable() const override;
    std::vector<InterfaceAddress> ListInterfaceAddresses() const override;
    bool CanListen(const std::string& address, std::uint16_t port) override;
    std::string FirstAnswer(const std::string& address, std::uint16_t port,
                            const std::string& request, int timeoutMs) override;

    // Autorun is an XDG autostart file; shortcuts are `.desktop` files (and Windows `.lnk` files,
    // read from their binary format).
    bool SetAutorun(const std::string& title, const std::string& exeHash,
                    const std::string& program, bool on) override;
    bool IsAutorun(const std::string& title, const std::string& exeHash) const override;
    std::string ShortcutTarget(const std::string& shortcutPath) const override;
    std::optional<LaunchOptions> ShortcutLaunch(const std::string& shortcutPath) const override;

    std::optional<std::uint64_t> UptimeSeconds() const override;
    std::string MachineId() const override;

    // Where the autostart files live (`$XDG_CONFIG_HOME/autostart` or `~/.config/autostart`).
    std::string AutostartDir() const;

  private:
    std::optional<LaunchOptions> ConsoleLaunch(const std::string& script,
                                               const std::string& workDir) const;

    // sudo has said that this user may run the installed helper without a password.
    bool helperThroughSudo_ = false;
};

// A bare program name looked up on PATH as a shell would; a name with a slash is taken as it is.
std::optional<std::string> FindOnPath(const std::string& program);

}  // namespace vantorel
