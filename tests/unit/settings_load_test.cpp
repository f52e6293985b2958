/*
 * Tests LoadSettings, which reads the profile INI and userdata/init.ini into the panel's settings
 * variables and fields. SetProfile and SetInit write a single key through WriteIniString before a
 * load, and Var reads a loaded variable back by name. The cases cover quoting and trimming,
 * numeric floors, drivers that fall back to "none" when no build folder exists, the derived path
 * spellings, the virtual-drive choice from crdisk, and SettingsError naming the file and key.
 */
#include "core/settings/settings_load.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/errors.h"
#include "core/settings/ini_file.h"
#include "core/settings/text.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

class SettingsLoadTest : public ::testing::Test {
  protected:
    void SetProfile(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(
            WriteIniString(f.root.Path("userdata/profiles/Default.ini"), section, key, value));
    }
    void SetInit(const std::string& key, const std::string& value) {
        ASSERT_TRUE(WriteIniString(f.root.Path("userdata/init.ini"), "main", key, value));
    }
    // Returns a reference into the panel's settings, so each check reads the state of the latest
    // load.
    const std::string& Var(const std::string& key) { return f.panel.Settings.GetVar(key); }
    test::PanelFixture f;
};

TEST_F(SettingsLoadTest, LoadsTheShippedProfile) {
    LoadSettings(f.panel);
    // Key 0 is the first variable the load stores, which is autowait for the shipped profile.
    EXPECT_EQ(f.panel.Settings.GetKey(0), "autowait");
    EXPECT_EQ(Var("httpport"), "8080");
    EXPECT_EQ(Var("httpdriver"), "Nginx-1.22");
    // real_ip is loaded equal to ip.
    EXPECT_EQ(Var("real_ip"), Var("ip"));
    EXPECT_EQ(Var("hostsfile"), "/etc/hosts");
    // With no virtual drive, progdir is the real root, and sitedir and WebDir add /domains to it.
    EXPECT_EQ(Var("progdir"), f.root.Dir());
    EXPECT_EQ(Var("sitedir"), f.root.Dir() + "/domains");
    EXPECT_EQ(f.panel.WebDir, f.root.Dir() + "/domains");
    EXPECT_EQ(f.panel.LangName, "English");
    EXPECT_EQ(f.panel.RemotePort, "1515");
    // No module build is assembled in the shipped root folder.
    EXPECT_EQ(Var("mysql_driver"), "none");
    EXPECT_EQ(Var("redisdriver"), "none");
}

TEST_F(SettingsLoadTest, PortsAndFtpSectionsAreReadWhole) {
    // The outer blanks, the quotes and the blanks inside them are all stripped, so the value loads
    // as 8080.
    SetProfile("ports", "httpport", "  \" 8080 \"  ");
    // A ports value containing "=" loads as empty, and so does an empty value.
    SetProfile("ports", "odd", "a=b");
    SetProfile("ports", "emptyport", "");
    // Every key in the ftp section is loaded under its own name, whatever that name is.
    SetProfile("ftp", "anything", "x");
    LoadSettings(f.panel);
    EXPECT_EQ(Var("httpport"), "8080");
    EXPECT_EQ(Var("odd"), "");
    EXPECT_EQ(Var("emptyport"), "");
    EXPECT_EQ(Var("anything"), "x");
}

TEST_F(SettingsLoadTest, PanelDefaultsWhenInitIniLacksKeys) {
    // The init.ini file names only the profile, so every panel field below takes its default.
    f.root.Write("userdata/init.ini", "[main]\nprofile=\"Default\"\n");
    f.panel.LangName = "";
    LoadSettings(f.panel);
    EXPECT_EQ(f.panel.RemotePort, "1515");
    EXPECT_EQ(f.panel.RemoteLogin, "admin");
    // No built-in password: without one in init.ini the remote page has none.
    EXPECT_EQ(f.panel.RemotePassword, "");
    EXPECT_EQ(f.panel.DnsTtl, "60");
    // An empty language name before the load becomes Russian.
    EXPECT_EQ(f.panel.LangName, "Russian");
    EXPECT_EQ(Var("pass"), "");
    // A language chosen before the load (the command line's English on a fresh root) stands.
    f.panel.LangName = "English";
    LoadSettings(f.panel);
    EXPECT_EQ(f.panel.LangName, "English");
    EXPECT_TRUE(f.panel.RemoteHostNames.empty());
    // The remote page's own names, separated by blanks or commas, compared in lower case.
    f.root.Write("userdata/init.ini",
                 "[main]\nprofile=\"Default\"\nwebhosts=\"DevBox.lan, devbox  x\"\n");
    LoadSettings(f.panel);
    // Names are lower-cased and split on commas, blanks or both, so "DevBox.lan, devbox  x" gives
    // three names.
    EXPECT_EQ(f.panel.RemoteHostNames, (std::vector<std::string>{"devbox.lan", "devbox", "x"}));
}

TEST_F(SettingsLoadTest, CgiprocessFloorAndDriverCheck) {
    // Zero and negative cgiprocess values both load as the floor of 1.
    for (const char* value : {"0", "-3"}) {
        SetProfile("main", "cgiprocess", value);
        LoadSettings(f.panel);
        EXPECT_EQ(Var("cgiprocess"), "1") << value;
    }
    // With a MariaDB build folder present, mysql_driver picks it, where the shipped root gave
    // "none".
    std::filesystem::create_directories(f.root.Path("modules/database/MariaDB-10.11"));
    // A named build with no folder and an empty driver both fall back to "none".
    SetProfile("main", "pg_driver", "\"NoSuchBuild\"");
    SetProfile("main", "dnsdriver", "");
    LoadSettings(f.panel);
    EXPECT_EQ(Var("mysql_driver"), "MariaDB-10.11");
    EXPECT_EQ(Var("pg_driver"), "none");
    EXPECT_EQ(Var("dnsdriver"), "none");
}

TEST_F(SettingsLoadTest, NonNumbersThatTheLoadConvertsNameFileAndKey) {
    // Both keys are converted to numbers during the load, so a word there throws SettingsError
    // naming the key and Default.ini.
    for (const char* key : {"cgiprocess", "crdisk"}) {
        test::PanelFixture fresh;
        WriteIniString(fresh.root.Path("userdata/profiles/Default.ini"), "main", key, "two");
        try {
            LoadSettings(fresh.panel);
            ADD_FAILURE() << key;
        } catch (const SettingsError& error) {
            EXPECT_NE(std::string(error.what()).find(key), std::string::npos);
            EXPECT_NE(std::string(error.what()).find("Default.ini"), std::string::npos);
        }
    }
}

TEST_F(SettingsLoadTest, VirtualDriveChoice) {
    // crdisk 0 never uses the drive link, 1 uses it only when VirtualDiskNeeded is set, and 2 or 7
    // use it either way.
    struct Case {
        const char* crdisk;
        bool needed;
        bool virtualDrive;
    } cases[] = {{"0", true, false},
                 {"1", false, false},
                 {"1", true, true},
                 {"2", false, true},
                 {"7", false, true}};
    for (const Case& c : cases) {
        SetProfile("main", "crdisk", c.crdisk);
        f.panel.VirtualDiskNeeded = c.needed;
        LoadSettings(f.panel);
        // The drive link is looked up with a lower-case letter.
        std::string link = f.os.DriveLinkPath("w");
        EXPECT_EQ(Var("progdir"), c.virtualDrive ? link : f.root.Dir()) << c.crdisk;
        EXPECT_EQ(Var("sitedir"), Var("progdir") + "/domains");
        // WebDir stays on the real root even when progdir is the drive link.
        EXPECT_EQ(f.panel.WebDir, f.root.Dir() + "/domains");
    }
}

TEST_F(SettingsLoadTest, PathSpellingsAndAbsoluteWebFolder) {
    // An absolute webdir is used as given, and sitedir, ssitedir and WebDir all match it.
    SetProfile("main", "webdir", "\"/srv/sites\"");
    SetProfile("main", "textred", "\"%RealProgDir%/progs/editor\"");
    SetProfile("main", "vdisk", "W");
    LoadSettings(f.panel);
    EXPECT_EQ(Var("sprogdir"), f.root.Dir());
    EXPECT_EQ(Var("dprogdir"), f.root.Dir());
    // dsprogdir is the root with each slash doubled.
    EXPECT_EQ(Var("dsprogdir"), ReplaceAll(f.root.Dir(), "/", "//"));
    EXPECT_EQ(Var("sitedir"), "/srv/sites");
    EXPECT_EQ(Var("ssitedir"), "/srv/sites");
    EXPECT_EQ(f.panel.WebDir, "/srv/sites");
    // %RealProgDir% is expanded in any letter case, and wtextred holds the expanded editor path.
    EXPECT_EQ(Var("wtextred"), f.root.Dir() + "/progs/editor");
    EXPECT_EQ(Var("wbrowser"), "");
    // The drive letter is stored in lower case.
    EXPECT_EQ(Var("vdisk"), "w");
}

TEST_F(SettingsLoadTest, MissingOrUnreadableProfileIsAnErrorNamingTheFile) {
    f.panel.ProfileName = "Gone";
    try {
        LoadSettings(f.panel);
        ADD_FAILURE();
    } catch (const SettingsError& error) {
        EXPECT_NE(std::string(error.what()).find("Gone.ini"), std::string::npos);
    }
    f.panel.ProfileName = "Unreadable";
    // A folder sitting where the profile file should be cannot be read as one, so the load throws.
    std::filesystem::create_directories(f.root.Path("userdata/profiles/Unreadable.ini"));
    EXPECT_THROW(LoadSettings(f.panel), SettingsError);
}

}  // namespace
}  // namespace vantorel
