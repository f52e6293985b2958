#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

// Reading Linux's /proc. The parsers take the file's text, so malformed input can be tested
// without a kernel that writes it.
namespace vantorel::procfs {

// The fields of /proc/<pid>/stat the panel needs.
struct ProcStat {
    std::string comm;  // the kernel's short name (at most 15 bytes)
    char state = '?';  // 'Z' zombie, 'X' dead, others alive
    std::uint32_t parentPid = 0;
    bool kernelThread = false;
};

std::optional<ProcStat> ParseStat(std::string_view text);

// A row of /proc/net/tcp or /proc/net/tcp6 with the socket's inode (0 for sockets that belong to
// no process any more, such as TIME_WAIT).
struct SocketRow {
    TcpRow row;
    std::uint64_t inode = 0;
};

// Rows of either file; IPv6 rows appear only when their addresses have an IPv4 form
// (IPv4-mapped, or :: which stands for every address). Lines that do not parse are skipped.
std::vector<SocketRow> ParseNetTcp(std::string_view text);

// Whole small file, read with plain system calls (/proc files report no size).
std::optional<std::string> ReadFile(const std::string& path);

// The executable of a process; empty when it cannot be read. A binary replaced on disk while
// running still counts for its path.
std::string ReadExe(const std::string& pidText);

}  // namespace vantorel::procfs
