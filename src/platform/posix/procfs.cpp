/*
 * Parses the text of /proc/<pid>/stat and /proc/net/tcp into structures, and reads whole /proc
 * files and executable links. The small helpers do the token work: Fields splits on blanks,
 * ParseNumber insists on the whole token, Word and Endpoint turn the kernel's hex addresses into
 * dotted IPv4 text, and StateOf renumbers TCP states. ParseStat and ParseNetTcp only take text,
 * while ReadFile and ReadExe make the system calls.
 */
#include "platform/posix/procfs.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

namespace vantorel::procfs {

namespace {

constexpr unsigned long kPfKthread = 0x00200000;  // PF_KTHREAD of the kernel's process flags
constexpr std::string_view kDeleted = " (deleted)";

template <typename T>
bool ParseNumber(std::string_view text, T& value, int base = 10) {
    // Succeeds only when every character is consumed, so "12x" fails where from_chars alone would
    // read 12. A value out of range for T also fails.
    if (text.empty()) return false;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Splits on runs of spaces and tabs, so repeated blanks make no empty fields, and a blank or empty
// line gives no fields.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        std::size_t end = line.find_first_of(" \t", start);
        if (end == std::string_view::npos) end = line.size();
        fields.push_back(line.substr(start, end - start));
        at = end;
    }
    return fields;
}

// The kernel prints each 32-bit word of an address in host byte order.
std::optional<std::uint32_t> Word(std::string_view hex) {
    std::uint32_t value = 0;
    // Exactly eight hex digits are required, so a short or long word never parses.
    if (hex.size() != 8 || !ParseNumber(hex, value, 16)) return std::nullopt;
    return value;
}

// The word goes into s_addr unchanged: it was parsed from the kernel's host-order print, so the
// bytes land as the kernel held them. On a little-endian host "0100007F" parses to 0x0100007F and
// prints as 127.0.0.1.
std::string Dotted(std::uint32_t word) {
    in_addr address{};
    address.s_addr = word;
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// "0100007F:1F90" or the IPv6 form with 32 hex digits; nullopt without an IPv4 form.
std::optional<std::pair<std::string, std::uint16_t>> Endpoint(std::string_view text) {
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view hex = text.substr(0, colon);
    std::uint16_t port = 0;
    // The port is the hex number itself, so "1F90" gives 8080. A value above 0xFFFF does not fit
    // uint16_t, and the endpoint is dropped.
    if (!ParseNumber(text.substr(colon + 1), port, 16)) return std::nullopt;
    if (hex.size() == 8) {
        auto word = Word(hex);
        if (!word) return std::nullopt;
        return std::make_pair(Dotted(*word), port);
    }
    if (hex.size() != 32) return std::nullopt;
    std::uint32_t words[4];
    for (int i = 0; i < 4; ++i) {
        auto word = Word(hex.substr(static_cast<std::size_t>(i) * 8, 8));
        if (!word) return std::nullopt;
        words[i] = *word;
    }
    if (words[0] != 0 || words[1] != 0) return std::nullopt;
    if (words[2] == 0 && words[3] == 0) return std::make_pair(std::string("0.0.0.0"), port);
    if (words[2] == htonl(0x0000FFFF)) return std::make_pair(Dotted(words[3]), port);
    return std::nullopt;
}

// Linux numbers its states from 1 = ESTABLISHED; the table's users count in the other numbering.
int StateOf(unsigned linuxState) {
    // Any value outside 1 to 11 gives 0, which is none of the named states.
    switch (linuxState) {
        case 0x01:
            return kTcpEstablished;
        case 0x02:
            return kTcpSynSent;
        case 0x03:
            return kTcpSynReceived;
        case 0x04:
            return kTcpFinWait1;
        case 0x05:
            return kTcpFinWait2;
        case 0x06:
            return kTcpTimeWait;
        case 0x07:
            return kTcpClosed;
        case 0x08:
            return kTcpCloseWait;
        case 0x09:
            return kTcpLastAck;
        case 0x0A:
            return kTcpListen;
        case 0x0B:
            return kTcpClosing;
        default:
            return 0;
    }
}

}  // namespace

std::optional<ProcStat> ParseStat(std::string_view text) {
    // The name may itself hold blanks and parentheses: it ends at the last ')'.
    std::size_t open = text.find('(');
    std::size_t close = text.rfind(')');
    // close < open rejects text whose only ')' comes before the first '('.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open) {
        return std::nullopt;
    }
    std::vector<std::string_view> rest = Fields(text.substr(close + 1));
    // state ppid pgrp session tty_nr tpgid flags
    ProcStat stat;
    unsigned long flags = 0;
    // rest[0] must be the one-letter state, rest[1] the parent id and rest[6] the flags word. In
    // "42 (a b) S 1 ..." rest starts at "S". A parent id beyond 32 bits fails.
    if (rest.size() < 7 || rest[0].size() != 1 || !ParseNumber(rest[1], stat.parentPid) ||
        !ParseNumber(rest[6], flags)) {
        return std::nullopt;
    }
    stat.comm = std::string(text.substr(open + 1, close - open - 1));
    stat.state = rest[0][0];
    // kernelThread decides whether ListProcesses reads the executable link at all.
    stat.kernelThread = (flags & kPfKthread) != 0;
    return stat;
}

std::vector<SocketRow> ParseNetTcp(std::string_view text) {
    std::vector<SocketRow> rows;
    std::size_t at = 0;
    // The first line is the column header and is skipped whatever it holds.
    bool header = true;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        // For a last line without a newline, at passes text.size() and the loop ends.
        at = end + 1;
        if (header) {
            header = false;
            continue;
        }
        // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
        std::vector<std::string_view> fields = Fields(line);
        // Lines with fewer than ten fields, such as blank ones, are skipped.
        if (fields.size() < 10) continue;
        auto local = Endpoint(fields[1]);
        auto remote = Endpoint(fields[2]);
        unsigned linuxState = 0;
        SocketRow entry;
        // The state is printed in hex and the inode in decimal. A row whose addresses have no IPv4
        // form, as Endpoint decides, is dropped here.
        if (!local || !remote || !ParseNumber(fields[3], linuxState, 16) ||
            !ParseNumber(fields[9], entry.inode)) {
            continue;
        }
        entry.row.state = StateOf(linuxState);
        entry.row.localAddress = local->first;
        entry.row.localPort = local->second;
        entry.row.remoteAddress = remote->first;
        entry.row.remotePort = remote->first == "0.0.0.0" ? 0 : remote->second;
        rows.push_back(std::move(entry));
    }
    return rows;
}

std::optional<std::string> ReadFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string content;
    char buffer[65536];
    // Reads until read returns 0. An interrupted read is retried, while any other error drops what
    // was read and gives nullopt.
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
        } else if (got < 0 && errno == EINTR) {
            continue;
        } else {
            if (got < 0) {
                close(fd);
                return std::nullopt;
            }
            break;
        }
    }
    close(fd);
    return content;
}

std::string ReadExe(const std::string& pidText) {
    std::string link = "/proc/" + pidText + "/exe";
    char target[4096];
    ssize_t size = readlink(link.c_str(), target, sizeof target);
    // readlink adds no NUL and does not signal truncation, so a result that fills the whole buffer
    // is treated as cut and gives an empty path. Errors also give an empty path.
    if (size <= 0 || static_cast<std::size_t>(size) >= sizeof target) return {};
    std::string path(target, static_cast<std::size_t>(size));
    // The kernel appends " (deleted)" to a replaced or removed binary's path. The suffix is cut
    // only when something precedes it.
    if (path.size() > kDeleted.size() &&
        path.compare(path.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

}  // namespace vantorel::procfs
