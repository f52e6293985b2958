// Shell links, the Run key, drive letters, the hosts file and text encodings of the real system.
#include <gtest/gtest.h>

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>

#include <filesystem>

#include "base/file_io.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/sites/hosts_section.h"
#include "platform/shell_link.h"
#include "platform/text_codec.h"
#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"
#include "support/test_root.h"
#include "windows/windows_test_support.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Writes a .lnk the way the shell does, through IShellLinkW.
bool MakeLink(const std::string& linkPath, const std::string& target, const std::string& args,
              const std::string& workDir) {
    // CoUninitialize runs on every path out. saved stays false unless both interfaces are obtained
    // and Save succeeds.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IShellLinkW* link = nullptr;
    bool saved = false;
    if (SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                   reinterpret_cast<void**>(&link)))) {
        link->SetPath(Wide(target).c_str());
        link->SetArguments(Wide(args).c_str());
        if (!workDir.empty()) link->SetWorkingDirectory(Wide(workDir).c_str());
        IPersistFile* file = nullptr;
        if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
            // TRUE for the remember flag makes the saved file the link's current file.
            saved = SUCCEEDED(file->Save(Wide(linkPath).c_str(), TRUE));
            file->Release();
        }
        link->Release();
    }
    CoUninitialize();
    return saved;
}

TEST(WindowsShellLinkTest, ALinkMadeByTheShellIsReadBackByBothReaders) {
    test::TempRoot root;
    WindowsPlatform os;
    // The target sits in a folder with a non-ASCII name, and every path is spelled with
    // backslashes, the form the shell hands back.
    const std::string target = root.Write("progs/t\xC3\xB6ol/tool.exe", "");
    const std::string work = fs::path(root.Path("progs")).make_preferred().string();
    const std::string link = fs::path(root.Path("progs/Tool.lnk")).make_preferred().string();
    const std::string preferred = fs::path(target).make_preferred().string();
    ASSERT_TRUE(MakeLink(link, preferred, "--flag \"two words\"", work));

    EXPECT_EQ(Wide(os.ShortcutTarget(link)), Wide(preferred));
    auto launch = os.ShortcutLaunch(link);
    ASSERT_TRUE(launch.has_value());
    // The quoted pair in the argument text comes back as one argument without its quotes.
    EXPECT_EQ(launch->args, (std::vector<std::string>{"--flag", "two words"}));
    EXPECT_EQ(launch->workDir, work);

    // The binary reader the Linux panel uses agrees with the shell: a path Wine stores in the
    // code page only, and the arguments Wine counts with their terminator.
    auto bytes = ReadWholeFile(link);
    ASSERT_TRUE(bytes.has_value());
    auto parsed = ParseShellLink(*bytes, WindowsCodePage());
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->target, preferred);
    EXPECT_EQ(parsed->arguments, "--flag \"two words\"");
    EXPECT_EQ(parsed->workingDir, work);

    // A .lnk file holding plain text gives an empty target, and a link that does not exist gives
    // no launch at all.
    EXPECT_EQ(os.ShortcutTarget(root.Write("progs/broken.lnk", "not a link")), "");
    EXPECT_FALSE(os.ShortcutLaunch(root.Path("progs/none.lnk")).has_value());
}

// Reads one REG_SZ value of the Run key under the current user. size is counted in bytes (2048 for
// 1024 wide characters). A missing value, a value of another type or one too long for the buffer
// all give nullopt.
std::optional<std::wstring> RunValue(const std::wstring& name) {
    wchar_t data[1024] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, name.c_str(), RRF_RT_REG_SZ, nullptr, data,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return std::wstring(data);
}

TEST(WindowsAutorunTest, OneValuePerPanelAndOthersLeftAlone) {
    WindowsPlatform os;
    const std::string program = "C:\\Web Server\\Vantorel.exe";
    const std::string hash = "0123456789ABCDEF0123456789ABCDEF";
    // The test expects SetAutorun to store its value under the product name, a backslash and the
    // hash.
    const std::wstring name = Wide("Vantorel\\" + hash);

    EXPECT_FALSE(os.IsAutorun("Vantorel", hash));
    EXPECT_TRUE(os.SetAutorun("Vantorel", hash, program, false));  // nothing there: no change
    EXPECT_TRUE(os.SetAutorun("Vantorel", hash, program, true));
    // Setting the same value a second time is expected to succeed as well.
    EXPECT_TRUE(os.SetAutorun("Vantorel", hash, program, true));
    EXPECT_TRUE(os.IsAutorun("Vantorel", hash));
    EXPECT_EQ(RunValue(name), Wide(program));

    // A copy in another folder has a value of its own.
    EXPECT_TRUE(os.SetAutorun("Vantorel", "FFFF", "D:\\other\\Vantorel.exe", true));
    EXPECT_TRUE(os.IsAutorun("Vantorel", hash));
    EXPECT_TRUE(os.SetAutorun("Vantorel", "FFFF", "D:\\other\\Vantorel.exe", false));
    EXPECT_FALSE(os.IsAutorun("Vantorel", "FFFF"));

    // A value of that name starting another program is not ours to change.
    EXPECT_FALSE(os.SetAutorun("Vantorel", hash, "C:\\elsewhere\\Vantorel.exe", false));
    EXPECT_EQ(RunValue(name), Wide(program));

    // Removing with the program that the value names deletes it outright, as RunValue then finds
    // nothing.
    EXPECT_TRUE(os.SetAutorun("Vantorel", hash, program, false));
    EXPECT_FALSE(os.IsAutorun("Vantorel", hash));
    EXPECT_FALSE(RunValue(name).has_value());
}

TEST(WindowsDriveTest, AFolderMappedToALetterAndRemovedOnlyByItsOwnMapping) {
    test::TempRoot root;
    WindowsPlatform os;
    root.Write("userdata/init.ini", "[main]\r\n");
    const std::string folder = fs::path(root.Dir()).make_preferred().string();
    std::string letter;
    // Takes the first letter from P to Y that DriveTarget reports as unmapped. If P and Q are
    // taken, R is used.
    for (char c = 'P'; c <= 'Y' && letter.empty(); ++c) {
        if (!os.DriveTarget(std::string(1, c))) letter = std::string(1, c);
    }
    ASSERT_FALSE(letter.empty()) << "no free drive letter";
    EXPECT_EQ(os.DriveLinkPath(letter), letter + ":");

    ASSERT_TRUE(os.DefineDrive(letter, folder));
    EXPECT_EQ(Wide(os.DriveTarget(letter).value_or("-")), Wide(folder));
    // Wine keeps the definition but does not show the folder through it.
    if (!test::UnderWine()) {
        EXPECT_TRUE(FileExists(letter + ":\\userdata\\init.ini"));
    }
    EXPECT_FALSE(os.DefineDrive(letter, folder)) << "a letter in use is refused";

    // A removal naming a different target (here the userdata subfolder) is refused and leaves the
    // mapping in place. Only the exact folder it maps to removes it.
    EXPECT_FALSE(os.RemoveDrive(letter, folder + "\\userdata"));
    EXPECT_TRUE(os.DriveTarget(letter).has_value());
    EXPECT_TRUE(os.RemoveDrive(letter, folder));
    EXPECT_FALSE(os.DriveTarget(letter).has_value());

    // A two-letter name is refused, and a digit is never reported as a mapped drive.
    EXPECT_FALSE(os.DefineDrive("WW", folder));
    EXPECT_FALSE(os.DriveTarget("1").has_value());
}

TEST(WindowsHostsTest, TheSystemHostsFileGetsTheSectionAndLosesItAgain) {
    WindowsPlatform os;
    const std::string hostsFile = os.Constants().hostsFile;
    ASSERT_NE(hostsFile.find("\\drivers\\etc\\hosts"), std::string::npos) << hostsFile;
    // A missing hosts file is created with one line so the before and after contents have
    // something to compare.
    if (!FileExists(hostsFile)) WriteFileAtomic(hostsFile, "127.0.0.1 localhost\r\n");
    const std::string before = ReadWholeFile(hostsFile).value_or("");

    // The real platform's constants, not the fixture's: the hosts file and line ends of Windows.
    test::TempRoot root(true);
    test::CountingHost host;
    test::FakeClock clock;
    Panel p(os, host, clock);
    p.RootDir = root.Dir();
    p.LangName = "English";
    LoadSettings(p);
    LoadLanguage(p);
    p.ServicePrefix = "0123abcd_";
    p.Settings.SetVar("selfhosts", "0");
    p.Settings.SetVar("ip", "127.0.0.1");
    p.Settings.SetVar("hostsfile", "");
    p.DomainGroups.SetVar("site.test", "site.test");
    p.SiteFolders.SetVar("site.test", root.Path("domains/site.test"));
    p.MenuDomains.push_back("site.test");

    ASSERT_TRUE(WriteHostsSection(p));
    const std::string with = ReadWholeFile(hostsFile).value_or("");
    // rfind with position 0 tests for a prefix: the section must start the file.
    EXPECT_EQ(with.rfind(HostsSectionStart(p), 0), 0u) << with;
    EXPECT_NE(with.find("127.0.0.1 site.test"), std::string::npos) << with;
    ASSERT_TRUE(StripHostsSection(p));
    // Stripping must give back the file's earlier content byte for byte.
    EXPECT_EQ(ReadWholeFile(hostsFile).value_or(""), before);
}

TEST(WindowsTextTest, CodePagesAndWideText) {
    // A prefix test: the system encoding is named in code-page form.
    EXPECT_EQ(SystemEncoding().rfind("CP", 0), 0u);
    EXPECT_EQ(ConvertToUtf8("\xC0\xE1", "CP1251"), "\xD0\x90\xD0\xB1");
    // The same bytes under two names of the same code page must convert alike.
    EXPECT_EQ(ConvertToUtf8("\xC0\xE1", "windows-1251"), "\xD0\x90\xD0\xB1");
    EXPECT_EQ(ConvertToUtf8("a\xE9", "ISO-8859-1"), "a\xC3\xA9");
    // An encoding name that is not known does not fail: the ASCII part is kept and the last byte
    // comes back as a replacement sequence.
    EXPECT_EQ(ConvertToUtf8("ok\xFF", "no-such-encoding"), "ok\xEF\xBF\xBD");
    // The round trip includes a four-byte UTF-8 sequence, which takes a surrogate pair in UTF-16.
    EXPECT_EQ(Utf8(Wide("\xF0\x9F\x98\x80 caf\xC3\xA9")), "\xF0\x9F\x98\x80 caf\xC3\xA9");
}

}  // namespace
}  // namespace vantorel
