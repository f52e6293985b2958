/*
 * An in-memory platform for unit tests. Processes, listening TCP rows, environment variables and
 * drive mappings live in containers that tests fill and inspect. The calls under test read and
 * change them. Terminate and RemoveDrive record every request, including refused ones, so tests
 * can check what was attempted. Terminate also drops the process's TCP rows, and bornOnTerminate
 * can put a replacement process in its place.
 */
#include "support/fake_platform.h"

#include <algorithm>

namespace vantorel::test {

FakePlatform::FakePlatform()
    : constants_{.exeSuffix = "",
                 .pathSeparator = '/',
                 .pathListSeparator = ':',
                 .lineEnd = "\n",
                 .caseSensitivePaths = true,
                 .hostsFile = "/etc/hosts",
                 .systemPathPart = "/usr/bin:/bin"} {
    // The table starts with init as pid 1 and the panel itself at ownPid, a child of pid 1.
    AddProcess(1, 0, "init", "", true);
    AddProcess(ownPid, 1, "Vantorel", ExecutablePath());
}

void FakePlatform::AddProcess(std::uint32_t pid, std::uint32_t parentPid, const std::string& name,
                              const std::string& path, bool system) {
    processes.push_back({pid, parentPid, name, path, system});
}

void FakePlatform::Listen(std::uint32_t pid, const std::string& address, std::uint16_t port) {
    tcpRows.push_back({kTcpListen, address, port, "0.0.0.0", 0, pid});
}

std::optional<std::string> FakePlatform::GetEnv(const std::string& name) const {
    auto found = env_.find(name);
    if (found == env_.end()) return std::nullopt;
    return found->second;
}

bool FakePlatform::SetEnv(const std::string& name, const std::string& value) {
    env_[name] = value;
    return true;
}

std::string FakePlatform::DriveLinkPath(const std::string& letter) const {
    auto found = drives.find(letter);
    // With drivesShowTarget set, a mapped letter reports its target instead of a link under
    // driveFolder.
    if (found != drives.end() && drivesShowTarget) return found->second;
    return driveFolder + "/" + letter;
}

std::optional<std::string> FakePlatform::DriveTarget(const std::string& letter) const {
    auto found = drives.find(letter);
    if (found == drives.end()) return std::nullopt;
    return found->second;
}

bool FakePlatform::DefineDrive(const std::string& letter, const std::string& target) {
    // refuseDefine forces failure, and an existing letter is never overwritten.
    if (refuseDefine || drives.count(letter)) return false;
    drives[letter] = target;
    return true;
}

bool FakePlatform::RemoveDrive(const std::string& letter, const std::string& target) {
    // Every call is recorded, but a drive is removed only when both letter and target match.
    removedDrives.emplace_back(letter, target);
    auto found = drives.find(letter);
    if (found == drives.end() || found->second != target) return false;
    drives.erase(found);
    return true;
}

bool FakePlatform::ProcessExists(std::uint32_t pid) const {
    return std::any_of(processes.begin(), processes.end(),
                       [&](const ProcessInfo& p) { return p.pid == pid; });
}

bool FakePlatform::Terminate(std::uint32_t pid) {
    terminated.push_back(pid);
    // Pids in unkillable stay and return false, yet they are still recorded in terminated.
    if (unkillable.count(pid)) return false;
    auto gone = std::find_if(processes.begin(), processes.end(),
                             [&](const ProcessInfo& p) { return p.pid == pid; });
    if (gone == processes.end()) return false;
    processes.erase(gone);
    std::erase_if(tcpRows, [&](const TcpRow& row) { return row.ownerPid == pid; });
    // A pid in bornOnTerminate brings its replacement into the table once, and the entry is then
    // used up.
    if (auto born = bornOnTerminate.find(pid); born != bornOnTerminate.end()) {
        processes.push_back(born->second);
        bornOnTerminate.erase(born);
    }
    return true;
}

bool FakePlatform::CanListen(const std::string& address, std::uint16_t port) {
    return std::none_of(tcpRows.begin(), tcpRows.end(), [&](const TcpRow& row) {
        return row.state == kTcpListen && row.localPort == port &&
               (row.localAddress == address || row.localAddress == "0.0.0.0" ||
                address == "0.0.0.0");
    });
}

}  // namespace vantorel::test
