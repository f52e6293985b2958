// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>
#include <winsock2.h>

#include <filesystem>
#include <random>
#include <stdexcept>

#include "platform/windows/wide.h"
#include "support/test_os.h"
#include "support/test_root.h"

namespace vantorel::test {

int FreePort() {
    WSADATA data{};
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return 0;
    SOCKET fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    int length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    closesocket(fd);
    WSACleanup();
    return port;
}

std::string MakeTempFolder() {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("vantorel-test-" + std::to_string(random()));
        // CreateDirectoryW fails on an existing name: the folder is new and ours. Spelled with
        // '/', as the tests spell the paths they make below it (Windows takes both).
        if (CreateDirectoryW(folder.c_str(), nullptr)) return folder.generic_string();
    }
    throw std::runtime_error("cannot make a temporary folder");
}

const PlatformConstants& FixtureConstants() {
    static const PlatformConstants linux{
        .exeSuffix = "",
        .pathSeparator = '/',
        .pathListSeparator = ':',
        .lineEnd = "\n",
        .caseSensitivePaths = true,
        .hostsFile = "/etc/hosts",
        .systemPathPart = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
    };
    return linux;
}

bool HasFileModes() {
    return false;
}

bool ReadsMadeUpShortcuts() {
    return false;
}

void RestoreEnv(const std::string& name, const std::optional<std::string>& value) {
    SetEnvironmentVariableW(Wide(name).c_str(), value ? Wide(*value).c_str() : nullptr);
}

}  // namespace vantorel::test
