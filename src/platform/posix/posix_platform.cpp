#include "platform/posix/posix_platform.h"

#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace vantorel {

const PlatformConstants& PosixPlatform::Constants() const {
    static const PlatformConstants constants{
        .exeSuffix = "",
        .pathSeparator = '/',
        .pathListSeparator = ':',
        .lineEnd = "\n",
        .caseSensitivePaths = true,
        .hostsFile = "/etc/hosts",
        .systemPathPart = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
    };
    return constants;
}

std::string PosixPlatform::ExecutablePath() const {
    std::error_code ec;
    auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : path.string();
}

std::string PosixPlatform::TempDir() const {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = (tmp && *tmp) ? tmp : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::uint32_t PosixPlatform::OwnPid() const { return static_cast<std::uint32_t>(getpid()); }

std::uint64_t PosixPlatform::TickCount() const {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

bool PosixPlatform::IsAdmin() const { return geteuid() == 0; }

bool PosixPlatform::Is64Bit() const {
    utsname name{};
    if (uname(&name) != 0) return sizeof(void*) == 8;
    std::string machine = name.machine;
    return machine.find("64") != std::string::npos;
}

bool PosixPlatform::IsReadOnlyFileSystem(const std::string& folder) const {
    struct statvfs info {};
    return statvfs(folder.c_str(), &info) == 0 && (info.f_flag & ST_RDONLY) != 0;
}

std::optional<std::string> PosixPlatform::GetEnv(const std::string& name) const {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
}

bool PosixPlatform::SetEnv(const std::string& name, const std::string& value) {
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

std::string PosixPlatform::DriveLinkPath(const std::string& letter) const {
    return TempDir() + "/vantorel-drives-" + std::to_string(getuid()) + "/" + letter;
}

}  // namespace vantorel
