/*
 * Exercises the profile operations against a temporary root from ProfileFixture. In that root,
 * userdata/init.ini names the current profile, and userdata/profiles holds each profile's .ini
 * file with its _aliases, _sitephp, _cron, _links and _ftpusers lists. f.stack records each stop
 * and start as text such as "stop Default". f.host records error messages, questions asked
 * (answered by f.host.answer), reloads and menu rebuilds. Each test checks both what an operation
 * changed on disk and in the panel and what it left untouched when it refused.
 */
#include "core/settings/profiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/ini_file.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/profile_fixture.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

const std::string kCyrillic =
    "\xD0\x9C\xD0\xBE\xD0\xB9 \xD0\xBF\xD1\x80\xD0\xBE\xD1\x84\xD0\xB8"
    "\xD0\xBB\xD1\x8C 2";  // "Мой профиль 2"

class ProfilesTest : public ::testing::Test {
  protected:
    std::string Init(const char* key) {
        return IniFile::Load(f.root.Path("userdata/init.ini")).ReadString("main", key, "<none>");
    }
    std::string Profiles(const std::string& name) {
        return f.root.Path("userdata/profiles/" + name);
    }
    test::ProfileFixture f;
    Panel& panel = f.panel;
};

// Names are decoded as UTF-8 and each code point is checked against an allowed set. ASCII letters,
// digits, blanks and the brackets and signs shown pass. '*', a relative path, letters outside the
// set, a cut sequence, an over-long encoding and a line separator all fail.
TEST_F(ProfilesTest, ProfileNamesAreCheckedAsUtf8) {
    EXPECT_TRUE(IsProfileName(kCyrillic));
    EXPECT_TRUE(IsProfileName("Work (PHP 8) [test]_{x}+-"));
    EXPECT_TRUE(IsProfileName("\xD1\x91\xD0\xB9"));  // ё, й
    EXPECT_FALSE(IsProfileName("a*b"));
    EXPECT_FALSE(IsProfileName("../init"));
    EXPECT_FALSE(IsProfileName("\xD0\x81"));      // Ё is not in the set
    EXPECT_FALSE(IsProfileName("\xC3\xA9"));      // é
    EXPECT_FALSE(IsProfileName("\xD0"));          // cut sequence
    EXPECT_FALSE(IsProfileName("\xC0\xAF"));      // over-long '/'
    EXPECT_FALSE(IsProfileName("\xE2\x80\xA8"));  // line separator
}

// Default gets two lists with lines, a cron list of blanks only, and an FTP list holding a
// password. form.ports[3] is the field that ends up as httpport.
TEST_F(ProfilesTest, CreateCopiesTheProfileAndItsNonEmptyLists) {
    f.root.Write("userdata/profiles/Default_aliases.txt", "www.a.test;a.test\n");
    f.root.Write("userdata/profiles/Default_sitephp.txt", "a.test;PHP-7.4\n");
    f.root.Write("userdata/profiles/Default_cron.txt", "  \n");
    f.root.Write("userdata/profiles/Default_ftpusers.txt", ":;web;s3cret;rw;\\site\n");
    SettingsForm form = FillSettingsForm(panel, {});
    form.ports[3] = "8090";

    // The name is trimmed before use, so the profile, init.ini and every copied list carry it
    // without the padding blanks.
    ASSERT_TRUE(CreateProfile(panel, f.stack, "  " + kCyrillic + " ", &form));
    EXPECT_EQ(panel.ProfileName, kCyrillic);
    EXPECT_EQ(Init("profile"), kCyrillic);
    EXPECT_EQ(test::ReadFile(Profiles(kCyrillic + "_aliases.txt")), "www.a.test;a.test\n");
    EXPECT_EQ(test::ReadFile(Profiles(kCyrillic + "_sitephp.txt")), "a.test;PHP-7.4\n");
    // The copies of files with passwords are the owner's alone from the start.
    for (const char* secret : {".ini", "_ftpusers.txt"}) {
        EXPECT_EQ(fs::status(Profiles(kCyrillic + secret)).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write)
            << secret;
    }
    // A list that holds only blanks counts as empty and gets no copy.
    EXPECT_FALSE(fs::exists(Profiles(kCyrillic + "_cron.txt")));
    // The dialog's contents went into the new profile, not into the old one.
    EXPECT_EQ(IniFile::Load(Profiles(kCyrillic + ".ini")).ReadString("ports", "httpport", ""),
              "8090");
    EXPECT_EQ(IniFile::Load(Profiles("Default.ini")).ReadString("ports", "httpport", ""), "8080");
    EXPECT_EQ(panel.Var("httpport"), "8090");
    // Creating a profile reloads the host once and neither stops nor starts the stack.
    EXPECT_EQ(f.host.reloads, 1);
    EXPECT_TRUE(f.stack.calls.empty());

    // Three refusals (an existing name, a name with '*' and a blank name) leave only two messages,
    // so one of them is refused without a message.
    EXPECT_FALSE(CreateProfile(panel, f.stack, "Default", nullptr));
    EXPECT_FALSE(CreateProfile(panel, f.stack, "bad*name", nullptr));
    EXPECT_FALSE(CreateProfile(panel, f.stack, "   ", nullptr));
    EXPECT_EQ(f.host.errors,
              (std::vector<std::string>{panel.Var("sv143"),
                                        panel.Var("sv163") + "\n" + panel.Var("sv138")}));
}

// The form is checked before anything is written: a non-numeric maxmemcache leaves no Work.ini,
// and init.ini still names Default.
TEST_F(ProfilesTest, CreateWithAFormThatCannotBeSavedMakesNothing) {
    SettingsForm form = FillSettingsForm(panel, {});
    form.maxmemcache = "lots";
    EXPECT_FALSE(CreateProfile(panel, f.stack, "Work", &form));
    EXPECT_FALSE(fs::exists(Profiles("Work.ini")));
    EXPECT_EQ(Init("profile"), "Default");
}

TEST_F(ProfilesTest, SwitchRestartsARunningStackUnderTheNewProfile) {
    fs::copy_file(Profiles("Default.ini"), Profiles("Work.ini"));
    WriteIniString(f.root.Path("userdata/init.ini"), "main", "speed", "1");
    ChangeLang(panel);
    // PanelState 2 is the state in which a switch restarts the stack, as the stop and start calls
    // below show.
    panel.PanelState = 2;
    // With the answer set to no, the dialog asks question sv206 once and the panel stays on
    // Default.
    f.host.answer = false;
    EXPECT_FALSE(SwitchProfile(panel, f.stack, "Work", SwitchFrom::Dialog));
    EXPECT_EQ(panel.ProfileName, "Default");
    EXPECT_EQ(f.host.asked, std::vector<std::string>{panel.Var("sv206")});

    // The remote page never asks.
    ASSERT_TRUE(SwitchProfile(panel, f.stack, "Work", SwitchFrom::RemotePage));
    // The stack is stopped under the old profile before it starts under the new one, and init.ini
    // is rewritten to name Work.
    EXPECT_EQ(f.stack.calls, (std::vector<std::string>{"stop Default", "start Work"}));
    EXPECT_EQ(Init("profile"), "Work");
    EXPECT_EQ(f.host.asked.size(), 1u);

    // From the menu with `speed` on, no question either.
    ASSERT_TRUE(SwitchProfile(panel, f.stack, "Work", SwitchFrom::TrayMenu));
    EXPECT_EQ(f.host.asked.size(), 1u);
}

// Of the four refusals below, only the last two leave messages: a missing Work.ini and a name that
// is a path. The first of those messages names the profile.
TEST_F(ProfilesTest, SwitchRefusals) {
    // The dialog's current profile: nothing happens.
    EXPECT_FALSE(SwitchProfile(panel, f.stack, "Default", SwitchFrom::Dialog));
    // Busy: nothing happens.
    fs::copy_file(Profiles("Default.ini"), Profiles("Work.ini"));
    // PanelState 1 counts as busy.
    panel.PanelState = 1;
    EXPECT_FALSE(SwitchProfile(panel, f.stack, "Work", SwitchFrom::TrayMenu));
    panel.PanelState = 0;
    // A profile whose file vanished is refused with a message, and the current one stays.
    fs::remove(Profiles("Work.ini"));
    EXPECT_FALSE(SwitchProfile(panel, f.stack, "Work", SwitchFrom::TrayMenu));
    EXPECT_FALSE(SwitchProfile(panel, f.stack, "../init", SwitchFrom::RemotePage));
    EXPECT_EQ(panel.ProfileName, "Default");
    EXPECT_EQ(Init("profile"), "Default");
    ASSERT_EQ(f.host.errors.size(), 2u);
    EXPECT_NE(f.host.errors[0].find("Work"), std::string::npos);
    EXPECT_TRUE(f.stack.calls.empty());
    EXPECT_EQ(f.host.reloads, 0);
}

// A profile that is there but cannot be loaded: the running stack, the settings, the language
// texts and init.ini stay as they were, and the message says why.
TEST_F(ProfilesTest, SwitchToAProfileThatCannotBeLoadedKeepsTheCurrentOne) {
    // NoPort lacks the httpport key and BadDisk has a non-numeric crdisk. Each is tried from all
    // three sources, giving six messages: errors[0] comes from NoPort's first try and errors[3]
    // from BadDisk's.
    f.root.Write("userdata/profiles/NoPort.ini",
                 ReplaceAll(test::ReadFile(Profiles("Default.ini")), "httpport=", "nothttp="));
    fs::copy_file(Profiles("Default.ini"), Profiles("BadDisk.ini"));
    ASSERT_TRUE(WriteIniString(Profiles("BadDisk.ini"), "main", "crdisk", "lots"));
    panel.PanelState = 2;
    // Snapshots of init.ini and of a language text, taken to prove below that nothing was reloaded
    // or rewritten.
    const std::string init = f.root.Read("userdata/init.ini");
    const std::string language = panel.Var("sv187");
    for (const char* name : {"NoPort", "BadDisk"}) {
        for (SwitchFrom from : {SwitchFrom::TrayMenu, SwitchFrom::Dialog, SwitchFrom::RemotePage})
            EXPECT_FALSE(SwitchProfile(panel, f.stack, name, from)) << name;
    }
    EXPECT_EQ(panel.ProfileName, "Default");
    EXPECT_EQ(panel.PanelState, 2);
    EXPECT_EQ(panel.Var("sv187"), language);
    EXPECT_EQ(panel.Var("httpport"), "8080");
    EXPECT_EQ(f.root.Read("userdata/init.ini"), init);
    EXPECT_TRUE(f.stack.calls.empty());
    // No question was asked, so the target profile is loaded and checked before any confirmation.
    EXPECT_TRUE(f.host.asked.empty());
    ASSERT_EQ(f.host.errors.size(), 6u);
    EXPECT_NE(f.host.errors[0].find("httpport"), std::string::npos) << f.host.errors[0];
    EXPECT_NE(f.host.errors[3].find("crdisk"), std::string::npos) << f.host.errors[3];
}

// Deleting the current profile is refused with sv144. A no answer keeps the files. A yes answer
// removes the .ini and all its lists and rebuilds the menus once.
TEST_F(ProfilesTest, DeleteRemovesTheProfileAndItsListsButNeverTheCurrentOne) {
    for (const char* name :
         {"Old.ini", "Old_aliases.txt", "Old_links.txt", "Old_autostart.txt", "Old_sitephp.txt"})
        f.root.Write(std::string("userdata/profiles/") + name, "x\n");
    EXPECT_FALSE(DeleteProfile(panel, "Default"));
    EXPECT_EQ(f.host.errors, std::vector<std::string>{panel.Var("sv144")});
    f.host.answer = false;
    EXPECT_FALSE(DeleteProfile(panel, "Old"));
    EXPECT_TRUE(fs::exists(Profiles("Old.ini")));
    f.host.answer = true;
    ASSERT_TRUE(DeleteProfile(panel, "Old"));
    EXPECT_EQ(ListProfiles(panel), std::vector<std::string>{"Default"});
    EXPECT_FALSE(fs::exists(Profiles("Old_links.txt")));
    EXPECT_FALSE(fs::exists(Profiles("Old_sitephp.txt")));
    EXPECT_EQ(f.host.menus, 1);
}

// init.ini gets keys the reset must keep (lang, speed, key, version, ttl) and keys it must restore
// (port, skin, profile). Work is current, and Default's files hold junk.
TEST_F(ProfilesTest, ResetRestoresTheShippedDefaultsAndKeepsThePanelKeys) {
    WriteIniValues(f.root.Path("userdata/init.ini"), {{"main", "lang", "Russian"},
                                                      {"main", "speed", "1"},
                                                      {"main", "key", "K1"},
                                                      {"main", "version", "7"},
                                                      {"main", "ttl", "90"},
                                                      {"main", "port", "9999"},
                                                      {"main", "skin", "\"Carbon\""},
                                                      {"main", "profile", "\"Work\""}});
    fs::copy_file(Profiles("Default.ini"), Profiles("Work.ini"));
    panel.ProfileName = "Work";
    f.root.Write("userdata/profiles/Default.ini", "[main]\nstart=99\n");
    for (const char* name :
         {"Default_aliases.txt", "Default_cron.txt", "Default_links.txt", "Default_sitephp.txt"})
        f.root.Write(std::string("userdata/profiles/") + name, "a;b\n");
    panel.PanelState = 2;
    const std::string question = panel.Var("sv195");

    // The reset asks sv195 once, stops the stack under Work and starts it under Default.
    ASSERT_TRUE(ResetToDefaults(panel, f.stack));
    EXPECT_EQ(f.host.asked, std::vector<std::string>{question});
    EXPECT_EQ(f.stack.calls, (std::vector<std::string>{"stop Work", "start Default"}));
    // Default.ini becomes a copy of confsetup.txt and the FTP list becomes a fixed single line.
    // The aliases, cron and sitephp lists are removed, while the links list stays.
    EXPECT_EQ(test::ReadFile(Profiles("Default.ini")), f.root.Read("modules/system/confsetup.txt"));
    EXPECT_EQ(test::ReadFile(Profiles("Default_ftpusers.txt")), ":;ftp;ftp;rw;%sitedir%\\\n");
    EXPECT_FALSE(fs::exists(Profiles("Default_aliases.txt")));
    EXPECT_FALSE(fs::exists(Profiles("Default_cron.txt")));
    EXPECT_FALSE(fs::exists(Profiles("Default_sitephp.txt")));
    EXPECT_TRUE(fs::exists(Profiles("Default_links.txt")));
    // profile, port, skin, wait and pass take their shipped values; the other keys keep what
    // init.ini held.
    for (auto [key, value] : {std::pair{"profile", "Default"},
                              {"port", "1515"},
                              {"skin", "Windows"},
                              {"wait", "20"},
                              {"pass", "brunk"},
                              {"lang", "Russian"},
                              {"speed", "1"},
                              {"key", "K1"},
                              {"version", "7"},
                              {"ttl", "90"}}) {
        EXPECT_EQ(Init(key), value) << key;
    }
}

// Each shipped file in turn is replaced by a directory so that reading it fails, and is then
// restored. Both tries fail with a message, and the first message names confsetup.txt.
TEST_F(ProfilesTest, ResetWithUnreadableDefaultsChangesNothing) {
    const std::string profile = test::ReadFile(Profiles("Default.ini"));
    const std::string init = f.root.Read("userdata/init.ini");
    panel.PanelState = 2;
    for (const char* shipped : {"confsetup.txt", "ftpsetup.txt"}) {
        const std::string path = f.root.Path(std::string("modules/system/") + shipped);
        const std::string content = test::ReadFile(path);
        // A folder in its place: unreadable even for root.
        fs::remove(path);
        fs::create_directory(path);
        EXPECT_FALSE(ResetToDefaults(panel, f.stack)) << shipped;
        fs::remove(path);
        f.root.Write(std::string("modules/system/") + shipped, content);
    }
    EXPECT_EQ(test::ReadFile(Profiles("Default.ini")), profile);
    EXPECT_EQ(f.root.Read("userdata/init.ini"), init);
    EXPECT_TRUE(f.stack.calls.empty());
    // Nothing was asked, so both shipped files are read before the question and before anything is
    // written.
    EXPECT_TRUE(f.host.asked.empty());
    ASSERT_EQ(f.host.errors.size(), 2u);
    EXPECT_NE(f.host.errors[0].find("confsetup.txt"), std::string::npos) << f.host.errors[0];
}

TEST_F(ProfilesTest, SaveAndReloadStopsWritesAndStartsAgain) {
    SettingsForm form = FillSettingsForm(panel, {});
    form.ports[3] = "8181";
    panel.PanelState = 2;
    // SaveAndReload returns an error only on failure. Here it asks sv205, restarts the stack under
    // the same profile, and the new port takes effect.
    ASSERT_FALSE(SaveAndReload(panel, f.stack, form));
    EXPECT_EQ(f.host.asked, std::vector<std::string>{panel.Var("sv205")});
    EXPECT_EQ(f.stack.calls, (std::vector<std::string>{"stop Default", "start Default"}));
    EXPECT_EQ(panel.Var("httpport"), "8181");

    // A non-numeric wait makes the save fail before the stack is stopped.
    form.wait = "soon";
    auto error = SaveAndReload(panel, f.stack, form);
    ASSERT_TRUE(error);
    EXPECT_EQ(f.stack.calls.size(), 2u);  // a refused save stops nothing
}

}  // namespace
}  // namespace vantorel
