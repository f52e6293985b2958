/*
 * Reports the system's TCP sockets with an owning process for each, lists IPv4 interface addresses
 * and probes local ports. ReadTcpTable parses both /proc/net TCP tables and lets FindHolders walk
 * /proc once for the socket inodes it found. It then lets ChooseOwner pick one pid per inode, with
 * an executable-path cache shared across inodes. CanListen and FirstAnswer each use a short-lived
 * socket of their own.
 */
#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <unordered_map>

#include "platform/posix/posix_platform.h"
#include "platform/posix/procfs.h"

namespace vantorel {

namespace {

using Holders = std::unordered_map<std::uint64_t, std::vector<std::uint32_t>>;

// Walks every process's open files once and notes which processes hold the wanted sockets.
// Processes whose fd folder cannot be read (another user's, or pid 1 in some containers) are
// skipped: their sockets simply have no known owner.
void FindHolders(Holders& holders) {
    // Without /proc every holder list stays empty and every owner comes out as 0.
    DIR* proc = opendir("/proc");
    if (!proc) return;
    std::string fdPath;
    char target[64];
    while (dirent* entry = readdir(proc)) {
        std::uint32_t pid = 0;
        const char* name = entry->d_name;
        const char* end = name + std::strlen(name);
        auto [stop, error] = std::from_chars(name, end, pid);
        // Only wholly numeric, non-zero names are processes; "self" and the like are skipped.
        if (error != std::errc() || stop != end || pid == 0) continue;
        fdPath = "/proc/";
        fdPath += name;
        fdPath += "/fd";
        DIR* fds = opendir(fdPath.c_str());
        if (!fds) continue;
        while (dirent* fd = readdir(fds)) {
            if (fd->d_name[0] == '.') continue;
            // The link text is not null-terminated; size bounds every use of target.
            ssize_t size = readlinkat(dirfd(fds), fd->d_name, target, sizeof target - 1);
            constexpr std::string_view kSocket = "socket:[";
            // Socket links read "socket:[<inode>]"; files, pipes and failed reads (size -1) are
            // skipped.
            if (size <= static_cast<ssize_t>(kSocket.size()) ||
                std::string_view(target, kSocket.size()) != kSocket) {
                continue;
            }
            std::uint64_t inode = 0;
            const char* digits = target + kSocket.size();
            // If no digits parse, inode stays 0, which is never a key.
            std::from_chars(digits, target + size, inode);
            auto found = holders.find(inode);
            // A process's fds are read in a row, so a pid already last in the list is not added
            // again for a second fd of the same socket.
            if (found != holders.end() && (found->second.empty() || found->second.back() != pid)) {
                found->second.push_back(pid);
            }
        }
        closedir(fds);
    }
    closedir(proc);
}

// Master and workers of a server all hold its listening socket; the owner is the one whose
// parent runs another program (the master), as the system that made the socket would report.
std::uint32_t ChooseOwner(std::vector<std::uint32_t> pids,
                          std::unordered_map<std::uint32_t, std::string>& exeCache) {
    if (pids.empty()) return 0;
    std::sort(pids.begin(), pids.end());
    if (pids.size() == 1) return pids.front();
    // Each pid's executable is looked up at most once per table, and the result is shared across
    // inodes.
    auto exeOf = [&](std::uint32_t pid) -> const std::string& {
        auto found = exeCache.find(pid);
        if (found == exeCache.end()) {
            found = exeCache.emplace(pid, procfs::ReadExe(std::to_string(pid))).first;
        }
        return found->second;
    };
    for (std::uint32_t pid : pids) {
        auto stat = procfs::ReadFile("/proc/" + std::to_string(pid) + "/stat");
        auto parsed = stat ? procfs::ParseStat(*stat) : std::nullopt;
        if (!parsed) continue;
        const std::string& own = exeOf(pid);
        // Example: master 100 is started from a shell, and workers 101 and 102 are forked from it;
        // only 100's parent runs another program, so 100 wins.
        if (own.empty() || exeOf(parsed->parentPid) != own) return pid;
    }
    // When no stat parsed, or every parent runs the same program, the lowest pid is taken.
    return pids.front();
}

}  // namespace

std::vector<TcpRow> PosixPlatform::ReadTcpTable() const {
    std::vector<procfs::SocketRow> sockets;
    for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        if (auto text = procfs::ReadFile(file)) {
            std::vector<procfs::SocketRow> rows = procfs::ParseNetTcp(*text);
            sockets.insert(sockets.end(), rows.begin(), rows.end());
        }
    }
    Holders holders;
    for (const procfs::SocketRow& socket : sockets) {
        // Inode 0 gets no lookup; an inode seen in both tables keeps one entry.
        if (socket.inode != 0) holders.emplace(socket.inode, std::vector<std::uint32_t>());
    }
    // Spares the walk over all processes when no socket needs an owner.
    if (!holders.empty()) FindHolders(holders);
    std::unordered_map<std::uint64_t, std::uint32_t> owners;
    std::unordered_map<std::uint32_t, std::string> exeCache;
    for (auto& [inode, pids] : holders)
        owners[inode] = ChooseOwner(pids, exeCache);

    std::vector<TcpRow> rows;
    rows.reserve(sockets.size());
    for (procfs::SocketRow& socket : sockets) {
        // Rows with inode 0 keep the ownerPid the parser gave them.
        if (socket.inode != 0) socket.row.ownerPid = owners[socket.inode];
        rows.push_back(std::move(socket.row));
    }
    return rows;
}

std::vector<InterfaceAddress> PosixPlatform::ListInterfaceAddresses() const {
    std::vector<InterfaceAddress> addresses;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return addresses;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // IPv4 only; entries with no address are skipped.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        if (!inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) continue;
        addresses.push_back({text, entry->ifa_name ? entry->ifa_name : ""});
    }
    freeifaddrs(list);
    return addresses;
}

bool PosixPlatform::CanListen(const std::string& address, std::uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    // Only dotted IPv4 text is accepted.
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return false;
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    // A port left in TIME_WAIT by a server that just ended is free for the next one.
    int on = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    // A port that another socket listens on fails at bind.
    bool free = bind(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 &&
                listen(probe, 1) == 0;
    // Closing frees the port at once, so the answer holds only for this moment.
    close(probe);
    return free;
}

std::string PosixPlatform::FirstAnswer(const std::string& address, std::uint16_t port,
                                       const std::string& request, int timeoutMs) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return "";
    int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (probe < 0) return "";
    auto ready = [&](short events) {
        pollfd wait{probe, events, 0};
        int got;
        // A signal restarts the wait with the full timeoutMs.
        while ((got = poll(&wait, 1, timeoutMs)) < 0 && errno == EINTR) {
        }
        return got == 1 && (wait.revents & events) != 0;
    };
    std::string answer;
    int error = 0;
    socklen_t size = sizeof error;
    // Either an immediate connect, or one in progress that turns writable with SO_ERROR 0.
    const bool connected =
        (connect(probe, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0 ||
         (errno == EINPROGRESS && ready(POLLOUT) &&
          getsockopt(probe, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0));
    // A partial send counts as failure; MSG_NOSIGNAL turns a peer that has gone into EPIPE instead
    // of SIGPIPE.
    if (connected && send(probe, request.data(), request.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        // Connect and reply each wait up to timeoutMs, so a timeoutMs of 500 can cost a second;
        // only the first chunk read, at most 4096 bytes, is returned.
        if (ready(POLLIN)) {
            const ssize_t got = recv(probe, buffer, sizeof buffer, 0);
            if (got > 0) answer.assign(buffer, static_cast<std::size_t>(got));
        }
    }
    close(probe);
    return answer;
}

}  // namespace vantorel
