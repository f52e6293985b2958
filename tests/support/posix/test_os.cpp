/*
 * POSIX versions of the system-specific test helpers: free ports, private temporary folders, the
 * fixture's constants and environment changes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "support/test_os.h"
#include "support/test_root.h"

namespace vantorel::test {

int FreePort() {
    // Binding port 0 lets the kernel pick a free port, read back with getsockname; the socket is
    // then closed, so the port is free only at that moment. If socket or bind fails, 0 is
    // returned.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    close(fd);
    return port;
}

std::string MakeTempFolder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "vantorel-test-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place and creates a folder only this user can enter.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

const PlatformConstants& FixtureConstants() {
    return PosixPlatform().Constants();
}

bool HasFileModes() {
    return true;
}

bool ReadsMadeUpShortcuts() {
    return true;
}

void RestoreEnv(const std::string& name, const std::optional<std::string>& value) {
    value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
}

}  // namespace vantorel::test
