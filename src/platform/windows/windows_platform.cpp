#include "platform/windows/windows_platform.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <aclapi.h>
#include <shlobj.h>

#include <cctype>
#include <cwctype>
#include <filesystem>
#include <vector>

#include "platform/crypto.h"
#include "platform/windows/wide.h"

namespace vantorel {

const PlatformConstants& WindowsPlatform::Constants() const {
    static const PlatformConstants constants = [] {
        wchar_t system[MAX_PATH] = {};
        const UINT length = GetSystemDirectoryW(system, MAX_PATH);
        const std::string systemDir = Utf8(std::wstring_view(system, length));
        wchar_t windows[MAX_PATH] = {};
        const UINT windowsLength = GetSystemWindowsDirectoryW(windows, MAX_PATH);
        const std::string windowsDir = Utf8(std::wstring_view(windows, windowsLength));
        return PlatformConstants{
            .exeSuffix = ".exe",
            .pathSeparator = '\\',
            .pathListSeparator = ';',
            .lineEnd = "\r\n",
            .caseSensitivePaths = false,
            .hostsFile = systemDir + "\\drivers\\etc\\hosts",
            .systemPathPart = systemDir + ";" + windowsDir + ";" + systemDir + "\\Wbem",
        };
    }();
    return constants;
}

std::string WindowsPlatform::ExecutablePath() const {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) return Utf8(std::wstring_view(path.data(), length));
        path.resize(path.size() * 2);
    }
}

std::string WindowsPlatform::TempDir() const {
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    std::string dir = Utf8(std::wstring_view(buffer, length));
    // "C:\" keeps its separator: without it the text would name the current folder of drive C.
    while (dir.size() > 3 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

std::uint32_t WindowsPlatform::OwnPid() const {
    return GetCurrentProcessId();
}

std::uint64_t WindowsPlatform::TickCount() const {
    return GetTickCount64();
}

bool WindowsPlatform::IsAdmin() const {
    // An administrator's token under UAC is filtered until elevated: what counts is the token
    // this process runs with.
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    Handle token(raw);
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    if (GetTokenInformation(token.Get(), TokenElevation, &elevation, sizeof elevation, &size))
        return elevation.TokenIsElevated != 0;
    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    BOOL member = FALSE;
    return CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize) &&
           CheckTokenMembership(nullptr, sid, &member) && member;
}

bool WindowsPlatform::Is64Bit() const {
    if (sizeof(void*) == 8) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

bool WindowsPlatform::IsReadOnlyFileSystem(const std::string& folder) const {
    std::wstring path = Wide(folder);
    wchar_t volume[MAX_PATH] = {};
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH)) return false;
    if (GetDriveTypeW(volume) == DRIVE_CDROM) return true;
    DWORD flags = 0;
    return GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
           (flags & FILE_READ_ONLY_VOLUME) != 0;
}

std::optional<std::string> WindowsPlatform::GetEnv(const std::string& name) const {
    const std::wstring wideName = Wide(name);
    SetLastError(ERROR_SUCCESS);
    const DWORD size = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (size == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
    }
    std::wstring value(size, L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(), size);
    value.resize(length);
    return Utf8(value);
}

bool WindowsPlatform::SetEnv(const std::string& name, const std::string& value) {
    return SetEnvironmentVariableW(Wide(name).c_str(), Wide(value).c_str()) != 0;
}

bool WindowsPlatform::CopyFileOwner(const std::string&, const std::string&) {
    // A file replaced by the panel is the panel user's on Windows, as the old one was.
    return true;
}

std::string WindowsPlatform::FileOwner(const std::string& path) const {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    std::wstring widePath = Wide(path);
    if (GetNamedSecurityInfoW(widePath.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner,
                              nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameSize = 256, domainSize = 256;
    SID_NAME_USE use{};
    std::string result;
    if (LookupAccountSidW(nullptr, owner, name, &nameSize, domain, &domainSize, &use))
        result = Utf8(name);
    LocalFree(descriptor);
    return result;
}

bool WindowsPlatform::HandOver(const std::string& base, const std::string& relative,
                               const std::string&, HandOverDepth) {
    // The servers run as the panel's user: there is nobody to hand a file to. The path must still
    // be one the panel may use: a reparse point (a link) on the way is refused as on Linux.
    std::filesystem::path path(Wide(base));
    for (const auto& part : std::filesystem::path(Wide(relative))) {
        path /= part;
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            return false;
        }
    }
    return true;
}

bool WindowsPlatform::ShareWithGroup(const std::string&, const std::string&) {
    return true;
}

std::string WindowsPlatform::UserGroup(const std::string&) const {
    return {};
}

std::optional<UserAccount> WindowsPlatform::Account(const std::string& user) const {
    wchar_t name[256] = {};
    DWORD size = 256;
    if (!GetUserNameW(name, &size)) return std::nullopt;
    const std::string own = Utf8(name);
    // Only the panel's own user is known: the servers never run as anybody else here.
    if (!user.empty() && CompareStringOrdinal(Wide(user).c_str(), -1, name, -1, TRUE) != CSTR_EQUAL)
        return std::nullopt;
    return UserAccount{.name = own, .group = "", .uid = 0, .gid = 0};
}

std::string WindowsPlatform::HashPassword(const std::string& password) const {
    // Windows has no crypt(3): the same form from the system's SHA-512 and random source.
    static constexpr char kSaltCharacters[] =
        "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::uint8_t random[16];
    if (!RandomBytes(random, sizeof random)) return "";
    std::string salt;
    for (std::uint8_t byte : random)
        salt += kSaltCharacters[byte & 0x3F];
    return Sha512Crypt(password, salt);
}

std::optional<HelperAnswer> WindowsPlatform::RunHelper(const std::vector<std::string>&,
                                                       const std::string&) {
    // An administrator's panel writes the hosts file itself, as the elevation offer makes it.
    return std::nullopt;
}

void WindowsPlatform::FlushDnsCache() {
    // DnsFlushResolverCache is exported by dnsapi.dll but not declared by the SDK headers.
    HMODULE dnsapi = LoadLibraryW(L"dnsapi.dll");
    if (!dnsapi) return;
    using Flush = BOOL(WINAPI*)();
    if (auto flush = reinterpret_cast<Flush>(
            reinterpret_cast<void*>(GetProcAddress(dnsapi, "DnsFlushResolverCache")))) {
        flush();
    }
    FreeLibrary(dnsapi);
}

namespace {

// One letter A-Z; anything else is no drive.
std::optional<std::wstring> DeviceName(const std::string& letter) {
    if (letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
        return std::nullopt;
    return std::wstring(1, static_cast<wchar_t>(std::towupper(static_cast<wchar_t>(letter[0])))) +
           L":";
}

// The NT form of a DOS path that DefineDosDeviceW stores and QueryDosDeviceW reports.
constexpr std::wstring_view kNtPrefix = L"\\??\\";

std::wstring WithoutTrailingSeparator(std::wstring path) {
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

}  // namespace

std::string WindowsPlatform::DriveLinkPath(const std::string& letter) const {
    auto device = DeviceName(letter);
    return device ? Utf8(*device) : std::string();
}

std::optional<std::string> WindowsPlatform::DriveTarget(const std::string& letter) const {
    auto device = DeviceName(letter);
    if (!device) return std::nullopt;
    const DWORD drives = GetLogicalDrives();
    const bool inUse = (drives & (1u << ((*device)[0] - L'A'))) != 0;
    wchar_t target[4096] = {};
    if (!QueryDosDeviceW(device->c_str(), target, 4096)) {
        if (inUse) return std::string();
        return std::nullopt;
    }
    // The first string is the current definition; a mapping of a folder reads \??\C:\folder.
    std::wstring current = target;
    if (current.rfind(kNtPrefix, 0) == 0) return Utf8(current.substr(kNtPrefix.size()));
    return std::string();
}

bool WindowsPlatform::DefineDrive(const std::string& letter, const std::string& target) {
    auto device = DeviceName(letter);
    if (!device || DriveTarget(letter)) return false;
    return DefineDosDeviceW(0, device->c_str(), WithoutTrailingSeparator(Wide(target)).c_str()) !=
           0;
}

bool WindowsPlatform::RemoveDrive(const std::string& letter, const std::string& target) {
    auto device = DeviceName(letter);
    if (!device) return false;
    // Only a mapping of exactly this folder is removed; the system's exact-match flag says the
    // same for the definition it removes.
    const std::optional<std::string> current = DriveTarget(letter);
    if (!current || CompareStringOrdinal(WithoutTrailingSeparator(Wide(*current)).c_str(), -1,
                                         WithoutTrailingSeparator(Wide(target)).c_str(), -1,
                                         TRUE) != CSTR_EQUAL) {
        return false;
    }
    const std::wstring stored = std::wstring(kNtPrefix) + WithoutTrailingSeparator(Wide(target));
    return DefineDosDeviceW(DDD_RAW_TARGET_PATH | DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE,
                            device->c_str(), stored.c_str()) != 0;
}

std::string WindowsPlatform::FolderClosedTo(const std::string&, const std::string&) const {
    return {};
}

std::string WindowsPlatform::AccessPath(const std::string& folder) const {
    return folder;
}

bool WindowsPlatform::MountAccessPath(const std::string&, const std::vector<std::string>&) {
    return true;
}

bool WindowsPlatform::UnmountAccessPath(const std::string&) {
    return true;
}

std::optional<std::uint64_t> WindowsPlatform::UptimeSeconds() const {
    return GetTickCount64() / 1000;
}

std::string WindowsPlatform::MachineId() const {
    wchar_t guid[64] = {};
    DWORD size = sizeof guid;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                     RRF_RT_REG_SZ, nullptr, guid, &size) != ERROR_SUCCESS)
        return {};
    return Utf8(guid);
}

}  // namespace vantorel
