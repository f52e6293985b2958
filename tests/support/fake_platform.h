#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace vantorel::test {

// A machine made up in memory, for what cannot be arranged on a test machine: a system process
// holding port 80, a drive letter taken by someone else, a process whose path cannot be read.
// Everything else answers like an idle Linux box. It records what the core asked it to do.
class FakePlatform : public Platform {
  public:
    FakePlatform();

    // Adds a process; an empty `path` makes one whose executable cannot be read.
    void AddProcess(std::uint32_t pid, std::uint32_t parentPid, const std::string& name,
                    const std::string& path, bool system = false);
    // A listening socket owned by `pid`: the port cannot be listened on any more.
    void Listen(std::uint32_t pid, const std::string& address, std::uint16_t port);

    std::vector<ProcessInfo> processes;
    std::vector<TcpRow> tcpRows;
    std::vector<InterfaceAddress> addresses;
    std::set<std::uint32_t> unkillable;         // Terminate is refused (access denied)
    std::map<std::string, std::string> drives;  // letter -> what it stands for
    std::string driveFolder = "/nonexistent-drives";
    bool refuseDefine = false;
    std::uint64_t tick = 0;  // the millisecond tick counter; it moves only when a test moves it
    // False: a defined drive does not show the root folder (its link path leads nowhere).
    bool drivesShowTarget = true;

    std::vector<std::uint32_t> terminated;
    // A process that appears as the keyed one is ended: a child forked after the caller's
    // last look, whose parent then dies.
    std::map<std::uint32_t, ProcessInfo> bornOnTerminate;
    std::vector<std::pair<std::string, std::string>> removedDrives;

    const PlatformConstants& Constants() const override { return constants_; }
    std::string ExecutablePath() const override { return "/opt/vantorel/Vantorel"; }
    std::string TempDir() const override { return "/tmp"; }
    std::uint32_t OwnPid() const override { return ownPid; }
    std::uint64_t TickCount() const override { return tick; }
    bool IsAdmin() const override { return false; }
    bool Is64Bit() const override { return true; }
    bool IsReadOnlyFileSystem(const std::string&) const override { return false; }
    std::optional<std::string> GetEnv(const std::string& name) const override;
    bool SetEnv(const std::string& name, const std::string& value) override;
    int RunAndWait(const LaunchOptions&) override { return -1; }
    bool CopyFileOwner(const std::string&, const std::string&) override { return true; }
    std::string FileOwner(const std::string&) const override { return ""; }
    bool HandOver(const std::string&, const std::string&, const std::string&,
                  HandOverDepth) override {
        return true;
    }
    bool ShareWithGroup(const std::string&, const std::string&) override { return true; }
    std::string UserGroup(const std::string&) const override { return ""; }
    // Only the panel's own user exists.
    std::optional<UserAccount> Account(const std::string& user) const override {
        if (!user.empty()) return std::nullopt;
        return UserAccount{"developer", "developer", 1000, 1000};
    }
    std::string HashPassword(const std::string& password) const override {
        return "hash(" + password + ")";
    }
    // Records each call; answers `helperAnswer` (nullopt: as a system without a helper).
    std::optional<HelperAnswer> RunHelper(const std::vector<std::string>& words,
                                          const std::string& input) override {
        helperCalls.push_back({words, input});
        return helperAnswer;
    }
    void FlushDnsCache() override {}

    std::string DriveLinkPath(const std::string& letter) const override;
    std::optional<std::string> DriveTarget(const std::string& letter) const override;
    bool DefineDrive(const std::string& letter, const std::string& target) override;
    bool RemoveDrive(const std::string& letter, const std::string& target) override;
    std::string FolderClosedTo(const std::string&, const std::string&) const override {
        return closedFolder;
    }
    std::string AccessPath(const std::string& folder) const override {
        return "/run/access" + folder;
    }
    bool MountAccessPath(const std::string& folder, const std::vector<std::string>&) override {
        if (accessPathWorks) mountedAccessPaths.insert(folder);
        return accessPathWorks;
    }
    bool UnmountAccessPath(const std::string& folder) override {
        return mountedAccessPaths.erase(folder) > 0;
    }

    std::vector<ProcessInfo> ListProcesses() const override { return processes; }
    bool ProcessExists(std::uint32_t pid) const override;
    bool Terminate(std::uint32_t pid) override;
    bool StopGracefully(std::uint32_t) override { return false; }
    std::optional<std::uint32_t> Launch(const LaunchOptions&) override { return std::nullopt; }
    bool OpenDocument(const std::string&, const std::string&) override { return false; }
    AddressOpening OpenAddress(const std::string&, const std::string&) override {
        return {.failed = true};
    }
    bool OpeningFailed(std::intptr_t) override { return true; }
    bool OpenConsole(const std::string&, const std::string&) override { return false; }

    std::vector<TcpRow> ReadTcpTable() const override { return tcpRows; }
    std::vector<InterfaceAddress> ListInterfaceAddresses() const override { return addresses; }
    bool CanListen(const std::string& address, std::uint16_t port) override;
    // The made-up machine's servers answer nothing.
    std::string FirstAnswer(const std::string&, std::uint16_t, const std::string&, int) override {
        return "";
    }

    bool SetAutorun(const std::string&, const std::string&, const std::string&, bool) override {
        return false;
    }
    bool IsAutorun(const std::string&, const std::string&) const override { return false; }
    std::string ShortcutTarget(const std::string&) const override { return {}; }
    std::optional<LaunchOptions> ShortcutLaunch(const std::string&) const override {
        return std::nullopt;
    }
    std::optional<std::uint64_t> UptimeSeconds() const override { return 3600; }
    std::string MachineId() const override { return "0123456789abcdef0123456789abcdef"; }

    std::uint32_t ownPid = 1000;
    // The folder every user the servers run as is kept out of ("" : none), and the access paths.
    std::string closedFolder;
    bool accessPathWorks = true;
    std::set<std::string> mountedAccessPaths;
    struct HelperCall {
        std::vector<std::string> words;
        std::string input;
    };
    std::vector<HelperCall> helperCalls;
    std::optional<HelperAnswer> helperAnswer;

  private:
    PlatformConstants constants_;
    std::map<std::string, std::string> env_;
};

}  // namespace vantorel::test
