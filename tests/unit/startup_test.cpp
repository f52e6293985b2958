#include "core/settings/startup.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/ini_file.h"
#include "core/settings/text.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

TEST(Startup, TitleDropsSuffixAndArchitecture) {
    test::PanelFixture f{false};
    EXPECT_EQ(TitleFromExecutable(f.panel, "/opt/v/Vantorel"), "Vantorel");
    EXPECT_EQ(TitleFromExecutable(f.panel, "/opt/v/Panel X64"), "Panel");
    EXPECT_EQ(TitleFromExecutable(f.panel, "/opt/v/x86Panelx64"), "Panel");
}

TEST(Startup, VirtualDiskIsNeededForUnsafeRootFolders) {
    EXPECT_FALSE(NeedsVirtualDisk("/home/dev/vantorel-1.0_(test)"));
    EXPECT_TRUE(NeedsVirtualDisk("/home/dev/Web Panel"));
    EXPECT_TRUE(NeedsVirtualDisk("/home/dev/сайты"));
}

TEST(Startup, ValuesFromTheRootFolderAndArguments) {
    test::PanelFixture f{false};
    InitStartupValues(f.panel, {"/debug"}, f.root.Dir() + "/");
    EXPECT_EQ(f.panel.RootDir, f.root.Dir());
    EXPECT_EQ(f.panel.ServicePrefix, Md5Hex(f.root.Dir(), false) + "_");
    EXPECT_EQ(f.panel.ExeHash, Md5Hex(f.os.ExecutablePath(), true));
    EXPECT_TRUE(f.panel.DebugTrace);
    EXPECT_EQ(f.panel.RunCopyDir.rfind(f.os.TempDir() + "/1970-01-01_", 0), 0u)
        << f.panel.RunCopyDir;
    InitStartupValues(f.panel, {"/DEBUG"}, f.root.Dir());
    EXPECT_FALSE(f.panel.DebugTrace);
}

TEST(Startup, MissingFilesStopWithTheirMessages) {
    test::PanelFixture f;
    InitStartupValues(f.panel, {}, f.root.Dir());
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
    EXPECT_EQ(noProfile->text, "Не найден файл конфигурации.\nПрограмма будет закрыта!");

    std::filesystem::remove(f.root.Path("userdata/init.ini"));
    auto noInit = ReadPanelIni(f.panel);
    ASSERT_TRUE(noInit.has_value());
    EXPECT_EQ(noInit->text, noProfile->text);
}

TEST(Startup, InstallKeyIsMadeOnceAndSaved) {
    test::PanelFixture f;
    InitStartupValues(f.panel, {}, f.root.Dir());
    ReadPanelIni(f.panel);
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
