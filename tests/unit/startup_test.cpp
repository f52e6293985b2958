/*
 * Tests the startup steps: naming the panel from its executable, deciding when a virtual disk is
 * needed, and setting startup values from the root folder and arguments. It also covers the
 * messages returned when init, profile or language files are missing, tightening the modes of
 * files holding passwords, and making the install key. InitStartupValues runs first in the tests
 * that read files, because they find those files under the RootDir it sets.
 */
#include "core/settings/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/ini_file.h"
#include "core/settings/text.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

// A trailing " X64" word is dropped, as are x86/x64 wrapped around the name: "x86Panelx64" becomes
// "Panel".
TEST(Startup, TitleDropsSuffixAndArchitecture) {
    test::PanelFixture f{false};
    EXPECT_EQ(TitleFromExecutable(f.panel, "/opt/v/Vantorel"), "Vantorel");
    EXPECT_EQ(TitleFromExecutable(f.panel, "/opt/v/Panel X64"), "Panel");
    EXPECT_EQ(TitleFromExecutable(f.panel, "/opt/v/x86Panelx64"), "Panel");
}

TEST(Startup, VirtualDiskIsNeededForUnsafeRootFolders) {
    // Dots, dashes, underscores and parentheses pass. A space or non-ASCII letters call for the
    // virtual disk.
    EXPECT_FALSE(NeedsVirtualDisk("/home/dev/vantorel-1.0_(test)"));
    EXPECT_TRUE(NeedsVirtualDisk("/home/dev/Web Panel"));
    EXPECT_TRUE(NeedsVirtualDisk("/home/dev/сайты"));
}

TEST(Startup, ValuesFromTheRootFolderAndArguments) {
    test::PanelFixture f{false};
    // The trailing slash given here does not end up in RootDir.
    InitStartupValues(f.panel, {"/debug"}, f.root.Dir() + "/");
    // As the system spells the folder: Windows separates with '\\'.
    const std::string root = std::filesystem::path(f.root.Dir()).make_preferred().string();
    EXPECT_EQ(f.panel.RootDir, root);
    // ServicePrefix is the lower-case MD5 of the root folder plus "_". ExeHash is the upper-case
    // MD5 of the executable path.
    EXPECT_EQ(f.panel.ServicePrefix, Md5Hex(root, false) + "_");
    EXPECT_EQ(f.panel.ExeHash, Md5Hex(f.os.ExecutablePath(), true));
    EXPECT_TRUE(f.panel.DebugTrace);
    // The fake clock stands at the epoch, so the run copy folder starts with the temp folder and
    // that day.
    EXPECT_EQ(f.panel.RunCopyDir.rfind(f.os.TempDir() + "/1970-01-01_", 0), 0u)
        << f.panel.RunCopyDir;
    // Only "/debug" in lower case turns on the trace, so "/DEBUG" leaves it off.
    InitStartupValues(f.panel, {"/DEBUG"}, f.root.Dir());
    EXPECT_FALSE(f.panel.DebugTrace);
}

TEST(Startup, MissingFilesStopWithTheirMessages) {
    test::PanelFixture f;
    InitStartupValues(f.panel, {}, f.root.Dir());
    // With the fixture's files in place, reading gives no message, and profile and language keep
    // their defaults.
    ASSERT_FALSE(ReadPanelIni(f.panel).has_value());
    EXPECT_EQ(f.panel.ProfileName, "Default");
    EXPECT_EQ(f.panel.LangName, "English");

    std::filesystem::remove(f.root.Path("modules/system/langs/English.xml"));
    auto noLanguage = CheckProfileAndLanguage(f.panel);
    ASSERT_TRUE(noLanguage.has_value());
    EXPECT_EQ(noLanguage->text, "Не найден языковой файл.\nПрограмма будет закрыта!");
    EXPECT_EQ(noLanguage->caption, f.panel.Title + ": Ошибка!");

    f.panel.ProfileName = "Gone";
    auto noProfile = CheckProfileAndLanguage(f.panel);
    ASSERT_TRUE(noProfile.has_value());
    // Each missing file gives its own fixed text, and the caption is the panel title plus an error
    // word.
    EXPECT_EQ(noProfile->text, "Не найден файл конфигурации.\nПрограмма будет закрыта!");

    std::filesystem::remove(f.root.Path("userdata/init.ini"));
    auto noInit = ReadPanelIni(f.panel);
    ASSERT_TRUE(noInit.has_value());
    // A missing init.ini stops with the same text as a missing profile.
    EXPECT_EQ(noInit->text, noProfile->text);
}

// Files with passwords shipped or left readable by everyone become the owner's alone at startup
// and stay so through a rewrite; the other lists keep their mode.
TEST(Startup, FilesWithPasswordsBecomeTheOwnersAlone) {
    if (!test::HasFileModes()) GTEST_SKIP() << "files have no modes on this system";
    test::PanelFixture f;
    InitStartupValues(f.panel, {}, f.root.Dir());
    const std::vector<std::string> secrets = {"userdata/init.ini", "userdata/profiles/Default.ini",
                                              "userdata/profiles/Default_ftpusers.txt"};
    f.root.Write("userdata/profiles/Default_ftpusers.txt", ":;web;s3cret;rw;\\site\n");
    const std::string aliases = f.root.Write("userdata/profiles/Default_aliases.txt", "a;b\n");
    for (const std::string& file : secrets)
        std::filesystem::permissions(f.root.Path(file), std::filesystem::perms(0644));
    std::filesystem::permissions(aliases, std::filesystem::perms(0644));
    // Reading the ini narrows the secret files to 0600. The rewrite of init.ini that follows must
    // not widen them again.
    ASSERT_FALSE(ReadPanelIni(f.panel));
    WriteIniString(f.root.Path("userdata/init.ini"), "main", "lang", "English");
    auto mode = [](const std::string& path) {
        return std::filesystem::status(path).permissions() & std::filesystem::perms::all;
    };
    for (const std::string& file : secrets)
        EXPECT_EQ(mode(f.root.Path(file)), std::filesystem::perms(0600)) << file;
    EXPECT_EQ(mode(aliases), std::filesystem::perms(0644));
}

TEST(Startup, InstallKeyIsMadeOnceAndSaved) {
    test::PanelFixture f;
    InitStartupValues(f.panel, {}, f.root.Dir());
    ReadPanelIni(f.panel);
    // The key is 32 upper-case characters, saved under main/key in init.ini. A second call reuses
    // the saved key rather than making a new one.
    EnsureInstallKey(f.panel);
    EXPECT_EQ(f.panel.InstallKey.size(), 32u);
    EXPECT_EQ(f.panel.InstallKey, Upper(f.panel.InstallKey));
    std::string saved =
        IniFile::Load(f.root.Path("userdata/init.ini")).ReadString("main", "key", "");
    EXPECT_EQ(saved, f.panel.InstallKey);
    EnsureInstallKey(f.panel);
    EXPECT_EQ(f.panel.InstallKey, saved);
}

}  // namespace
}  // namespace vantorel
