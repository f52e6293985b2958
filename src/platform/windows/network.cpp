// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <winsock2.h>

#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"

namespace vantorel {

namespace {

// Winsock is started once for the life of the process.
bool SocketsReady() {
    // Winsock starts at most once per process, on first use. The static is set once, so a failed
    // start is never retried, and every later Socket is then invalid.
    static const bool ready = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return ready;
}

// The address is already in network byte order, as the tables and the mapped IPv6 bytes keep it,
// so it is copied in unchanged. If inet_ntop fails, the result is an empty string.
std::string Dotted(DWORD networkOrder) {
    in_addr address{};
    address.S_un.S_addr = networkOrder;
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &address, text, sizeof text) ? text : "";
}

// The TCP tables keep a port in the low 16 bits of a DWORD, in network order. The cast keeps those
// bits and ntohs swaps them. For example, port 80 is stored as the bytes 00 50, which read 0x5000
// on a little-endian machine, and ntohs turns that back into 80.
std::uint16_t Port(DWORD networkOrder) {
    return ntohs(static_cast<u_short>(networkOrder));
}

// The IPv4 form of an IPv6 address that stands for one (::ffff:a.b.c.d, and :: for 0.0.0.0).
std::optional<std::string> MappedIpv4(const UCHAR (&bytes)[16]) {
    // The all-zero check comes first, so the unspecified address becomes 0.0.0.0. Otherwise the
    // first 12 bytes must match this prefix, and the last four bytes are already in network order
    // for Dotted. Any other IPv6 address gives nullopt.
    static const UCHAR mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    bool any = true;
    for (UCHAR b : bytes)
        any = any && b == 0;
    if (any) return std::string("0.0.0.0");
    if (std::memcmp(bytes, mapped, sizeof mapped) != 0) return std::nullopt;
    DWORD address;
    std::memcpy(&address, bytes + 12, sizeof address);
    return Dotted(address);
}

// This starts with 64 KiB and makes at most five calls. On ERROR_INSUFFICIENT_BUFFER, size holds
// the bytes needed, and room is added on top: a need of 80000 grows the buffer to 101024. Any
// other error, or five misses in a row, returns an empty vector, which callers read as no rows.
// The buffer is not cut to size, so readers go by dwNumEntries.
std::vector<unsigned char> ReadTable(ULONG family) {
    std::vector<unsigned char> buffer(64 * 1024);
    for (int attempt = 0; attempt < 5; ++attempt) {
        DWORD size = static_cast<DWORD>(buffer.size());
        const DWORD result =
            GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
        if (result == NO_ERROR) return buffer;
        if (result != ERROR_INSUFFICIENT_BUFFER) return {};
        // The table grows between the two calls on a busy machine: ask again with room to spare.
        buffer.resize(size + size / 4 + 1024);
    }
    return {};
}

// Owns one IPv4 TCP socket for a single probe and closes it on destruction. It tests false when
// Winsock did not start or the socket could not be made.
class Socket {
  public:
    Socket()
        : socket_(SocketsReady() ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET) {
        // Not handed to the programs the panel starts.
        if (socket_ != INVALID_SOCKET)
            SetHandleInformation(reinterpret_cast<HANDLE>(socket_), HANDLE_FLAG_INHERIT, 0);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (socket_ != INVALID_SOCKET) closesocket(socket_);
    }
    SOCKET Get() const { return socket_; }
    explicit operator bool() const { return socket_ != INVALID_SOCKET; }

  private:
    SOCKET socket_;
};

// This takes only dotted IPv4 text, since inet_pton returns 1 only on success. A host name or an
// IPv6 address gives nullopt.
std::optional<sockaddr_in> Address(const std::string& address, std::uint16_t port) {
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) return std::nullopt;
    return where;
}

// Winsock's select ignores its first argument. A negative timeout passes no limit and waits
// forever; otherwise 1500 ms becomes {1 s, 500000 us}. The result is true only when the socket
// shows up as ready to read or write. A failed connect shows up only in `failed`, so it gives
// false.
bool WaitFor(SOCKET socket, bool write, int timeoutMs) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    fd_set failed;
    FD_ZERO(&failed);
    FD_SET(socket, &failed);
    timeval limit{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    const int got = select(0, write ? nullptr : &set, write ? &set : nullptr, &failed,
                           timeoutMs < 0 ? nullptr : &limit);
    return got > 0 && FD_ISSET(socket, &set);
}

}  // namespace

// IPv4 rows come first, then the IPv6 rows that carry IPv4 addresses, already in dotted form. Rows
// are neither sorted nor merged. A row with no remote address, such as a listener, gets remote
// port 0.
std::vector<TcpRow> WindowsPlatform::ReadTcpTable() const {
    std::vector<TcpRow> rows;
    const std::vector<unsigned char> v4 = ReadTable(AF_INET);
    if (!v4.empty()) {
        const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& row = table->table[i];
            TcpRow out;
            out.state = static_cast<int>(row.dwState);
            out.localAddress = Dotted(row.dwLocalAddr);
            out.localPort = Port(row.dwLocalPort);
            out.remoteAddress = Dotted(row.dwRemoteAddr);
            out.remotePort = row.dwRemoteAddr == 0 ? 0 : Port(row.dwRemotePort);
            out.ownerPid = row.dwOwningPid;
            rows.push_back(std::move(out));
        }
    }
    const std::vector<unsigned char> v6 = ReadTable(AF_INET6);
    if (!v6.empty()) {
        const auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
            auto local = MappedIpv4(row.ucLocalAddr);
            auto remote = MappedIpv4(row.ucRemoteAddr);
            // A row with a real IPv6 address at either end cannot be shown in IPv4 form and is
            // dropped.
            if (!local || !remote) continue;
            TcpRow out;
            out.state = static_cast<int>(row.dwState);
            out.localAddress = *local;
            out.localPort = Port(row.dwLocalPort);
            out.remoteAddress = *remote;
            out.remotePort = *remote == "0.0.0.0" ? 0 : Port(row.dwRemotePort);
            out.ownerPid = row.dwOwningPid;
            rows.push_back(std::move(out));
        }
    }
    return rows;
}

std::vector<InterfaceAddress> WindowsPlatform::ListInterfaceAddresses() const {
    std::vector<InterfaceAddress> addresses;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer(size);
    DWORD result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        buffer.resize(size);
        result = GetAdaptersInfo(reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()), &size);
    }
    if (result != NO_ERROR) return addresses;
    for (auto* adapter = reinterpret_cast<IP_ADAPTER_INFO*>(buffer.data()); adapter;
         adapter = adapter->Next) {
        for (IP_ADDR_STRING* ip = &adapter->IpAddressList; ip; ip = ip->Next) {
            const std::string address = ip->IpAddress.String;
            if (address.empty() || address == "0.0.0.0") continue;
            addresses.push_back({address, adapter->Description});
        }
    }
    return addresses;
}

// The probe socket is closed on return, so a true result says only that the port was free at that
// moment.
bool WindowsPlatform::CanListen(const std::string& address, std::uint16_t port) {
    auto where = Address(address, port);
    Socket probe;
    if (!where || !probe) return false;
    // Exclusive: a port another program holds with SO_REUSEADDR is not free for a server either.
    BOOL on = TRUE;
    setsockopt(probe.Get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
    return bind(probe.Get(), reinterpret_cast<const sockaddr*>(&*where), sizeof *where) == 0 &&
           listen(probe.Get(), 1) == 0;
}

// The connect and the reply each get their own timeoutMs, so the call can wait about twice that
// long. A request that does not go out in one send counts as a failure. Only the first recv of up
// to 4096 bytes is kept. A closed connection, an error or a time-out gives an empty string.
std::string WindowsPlatform::FirstAnswer(const std::string& address, std::uint16_t port,
                                         const std::string& request, int timeoutMs) {
    auto where = Address(address, port);
    Socket probe;
    if (!where || !probe) return "";
    u_long nonBlocking = 1;
    ioctlsocket(probe.Get(), FIONBIO, &nonBlocking);
    const bool connected =
        connect(probe.Get(), reinterpret_cast<const sockaddr*>(&*where), sizeof *where) == 0 ||
        (WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(probe.Get(), true, timeoutMs));
    if (!connected) return "";
    if (send(probe.Get(), request.data(), static_cast<int>(request.size()), 0) !=
        static_cast<int>(request.size())) {
        return "";
    }
    if (!WaitFor(probe.Get(), false, timeoutMs)) return "";
    char buffer[4096];
    const int got = recv(probe.Get(), buffer, sizeof buffer, 0);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
}

}  // namespace vantorel
