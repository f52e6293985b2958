#include "platform/file_access.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <aclapi.h>

#include <filesystem>
#include <memory>
#include <vector>

namespace vantorel {

namespace {

std::error_code SystemError(DWORD code) {
    return {static_cast<int>(code), std::system_category()};
}

// The wide form the API takes; std::filesystem reads the panel's text as UTF-8.
std::wstring WidePath(const std::string& path) {
    return std::filesystem::path(path).wstring();
}

// A volume without access lists (FAT or exFAT: a portable stack on a USB stick) has no file
// closed to anybody, and nothing to do.
bool HasAccessLists(const std::wstring& path) {
    wchar_t volume[MAX_PATH];
    DWORD flags = 0;
    if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH) ||
        !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
        return true;
    }
    return (flags & FS_PERSISTENT_ACLS) != 0;
}

struct LocalDeleter {
    void operator()(void* memory) const { LocalFree(memory); }
};

}  // namespace

std::error_code MakeOwnerOnly(const std::string& path) {
    std::wstring wide = WidePath(path);
    if (!HasAccessLists(wide)) return {};
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return SystemError(GetLastError());
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size);
    const bool read = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    const DWORD readError = GetLastError();
    CloseHandle(token);
    if (!read) return SystemError(readError);

    std::error_code ec;
    const bool folder = std::filesystem::is_directory(std::filesystem::path(path), ec);
    EXPLICIT_ACCESS_W entry{};
    entry.grfAccessPermissions = GENERIC_ALL;
    entry.grfAccessMode = SET_ACCESS;
    // What is made in a private folder later is private too.
    entry.grfInheritance = folder ? SUB_CONTAINERS_AND_OBJECTS_INHERIT : NO_INHERITANCE;
    entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
    entry.Trustee.ptstrName =
        static_cast<LPWSTR>(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid);
    PACL acl = nullptr;
    if (DWORD result = SetEntriesInAclW(1, &entry, nullptr, &acl); result != ERROR_SUCCESS)
        return SystemError(result);
    std::unique_ptr<void, LocalDeleter> keep(acl);
    // Protected: the folder's inheritable entries (Users, Administrators) no longer apply.
    const DWORD result =
        SetNamedSecurityInfoW(wide.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, acl, nullptr);
    return result == ERROR_SUCCESS ? std::error_code() : SystemError(result);
}

std::error_code CopyAccess(const std::string& from, const std::string& to) {
    std::wstring source = WidePath(from);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (DWORD result =
            GetNamedSecurityInfoW(source.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                  nullptr, nullptr, &dacl, nullptr, &descriptor);
        result != ERROR_SUCCESS) {
        return SystemError(result);
    }
    std::unique_ptr<void, LocalDeleter> keep(descriptor);
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!GetSecurityDescriptorControl(descriptor, &control, &revision))
        return SystemError(GetLastError());
    // An access list that follows the folder's is what the new file in that folder has already.
    if (!(control & SE_DACL_PROTECTED)) return {};
    std::wstring target = WidePath(to);
    const DWORD result =
        SetNamedSecurityInfoW(target.data(), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, dacl, nullptr);
    return result == ERROR_SUCCESS ? std::error_code() : SystemError(result);
}

}  // namespace vantorel
