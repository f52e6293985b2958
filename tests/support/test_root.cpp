#include "support/test_root.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/settings/ini_file.h"

namespace fs = std::filesystem;

namespace vantorel::test {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

int FreePort() {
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

TempRoot::TempRoot(bool fromDist) {
    std::string pattern = (fs::temp_directory_path() / "vantorel-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    if (fromDist) {
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", dir_,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
}

TempRoot::~TempRoot() {
    std::error_code ignored;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(dir_, ignored);
}

std::string TempRoot::Write(const std::string& relative, const std::string& content) const {
    std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path;
}

std::string TempRoot::Read(const std::string& relative) const {
    return ReadFile(Path(relative));
}

KeepTempVariables::KeepTempVariables() {
    for (const char* name : {"TMP", "TEMP"}) {
        const char* value = getenv(name);
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
}

KeepTempVariables::~KeepTempVariables() {
    for (const auto& [name, value] : saved_) {
        value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    }
}

PanelFixture::PanelFixture(bool fromDist) : root(fromDist), panel(os, host, clock) {
    panel.RootDir = root.Dir();
    panel.LangName = "English";
}

void RemotePageOn(const TempRoot& root, const std::string& password) {
    const std::string init = root.Path("userdata/init.ini");
    WriteIniString(init, "main", "web", "1");
    WriteIniString(init, "main", "port", std::to_string(FreePort()));
    WriteIniString(init, "main", "webip", "127.0.0.1");
    WriteIniString(init, "main", "pass", password);
}

}  // namespace vantorel::test
