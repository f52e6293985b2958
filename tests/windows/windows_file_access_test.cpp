// Secrets closed to everybody but the panel's user: the access lists read back from the system.
// Wine takes an access list for a file and answers with its default one afterwards, so under
// Wine the calls are checked to succeed and the lists themselves only on Windows.
#include <gtest/gtest.h>

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <vector>

#include "base/file_io.h"
#include "platform/file_access.h"
#include "platform/windows/wide.h"
#include "support/test_root.h"
#include "windows/windows_test_support.h"

namespace vantorel {
namespace {

// A file's access list as it stands: protected from the folder's entries or not, and the users
// it lets in (their SIDs as text).
struct Access {
    bool read = false;
    bool isProtected = false;
    std::vector<std::wstring> allowed;
};

Access ReadAccess(const std::string& path) {
    Access access;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(Wide(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                              nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return access;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    access.read = GetSecurityDescriptorControl(descriptor, &control, &revision) && dacl;
    access.isProtected = (control & SE_DACL_PROTECTED) != 0;
    for (DWORD i = 0; access.read && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace)) continue;
        auto* header = static_cast<ACE_HEADER*>(ace);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
        wchar_t* sid = nullptr;
        if (ConvertSidToStringSidW(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &sid)) {
            access.allowed.push_back(sid);
            LocalFree(sid);
        }
    }
    LocalFree(descriptor);
    return access;
}

// The panel's user alone, and no entry of the folder above.
void ExpectOwnerOnly(const std::string& path) {
    if (test::UnderWine()) return;
    const Access access = ReadAccess(path);
    ASSERT_TRUE(access.read) << path;
    EXPECT_TRUE(access.isProtected) << path;
    EXPECT_EQ(access.allowed, std::vector<std::wstring>{OwnUserSid()}) << path;
}

TEST(WindowsFileAccess, SecretsLetInTheirUserAloneAndStaySoWhenRewritten) {
    test::TempRoot root;
    const std::string secret = root.Path("pass words.txt");
    ASSERT_TRUE(WriteFileAtomic(secret, "secret", {}, FileAccess::OwnerOnly));
    ExpectOwnerOnly(secret);
    // A rewrite that keeps the file's access (an INI value changed) keeps it private.
    ASSERT_TRUE(WriteFileAtomic(secret, "new secret", {}, FileAccess::Keep));
    EXPECT_EQ(test::ReadFile(secret), "new secret");
    ExpectOwnerOnly(secret);

    // An ordinary file follows its folder.
    const std::string plain = root.Write("plain.txt", "x");
    ASSERT_TRUE(WriteFileAtomic(plain, "y", {}, FileAccess::Keep));
    EXPECT_TRUE(ReadAccess(plain).read);
    EXPECT_FALSE(ReadAccess(plain).isProtected);
}

TEST(WindowsFileAccess, APrivateFoldersNewFilesArePrivateToo) {
    test::TempRoot root;
    const std::string folder = root.Path("ssl");
    std::filesystem::create_directories(std::filesystem::path(Wide(folder)));
    ASSERT_FALSE(MakeOwnerOnly(folder));
    ExpectOwnerOnly(folder);
    ExpectOwnerOnly(root.Write("ssl/site.key", "key"));

    EXPECT_TRUE(MakeOwnerOnly(root.Path("missing.txt")));
}

}  // namespace
}  // namespace vantorel
