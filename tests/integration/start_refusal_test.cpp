// Starts that the panel must refuse before it launches anything, on a temporary root folder with
// the real platform. The hosts file is never touched: the profile manages it itself.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Each test gets a fresh PanelFixture with the settings and texts loaded, and balloons turned off.
// The balloon test turns them back on for its own panels.
class StartRefusalTest : public ::testing::Test {
  protected:
    // Settings load before the language. The texts that Text() reads are taken from the same
    // Settings table that LoadLanguage fills.
    void SetUp() override {
        LoadSettings(f.panel);
        LoadLanguage(f.panel);
        Set("selfhosts", "1");
        Set("balloon", "0");
    }
    void Set(const std::string& key, const std::string& value) {
        f.panel.Settings.SetVar(key, value);
    }
    std::string Text(const std::string& key) { return f.panel.Settings.GetVar(key); }
    std::string Log() { return f.root.Read("userdata/logs/main.log"); }
    // The message must sit after two spaces and end right at a newline, so a message that is only
    // the start of a longer log line does not count as logged.
    bool Logged(const std::string& message) {
        return Log().find("  " + message + "\n") != std::string::npos;
    }
    // Members are built in declaration order, so keep is constructed before f and destroyed after
    // it.
    test::KeepTempVariables keep;
    test::PanelFixture f;
};

TEST_F(StartRefusalTest, CompatibilityRules) {
    struct Case {
        const char* http;
        const char* php;
        const char* refusedWith;  // nullptr: no rule refuses
        const char* shown;
        const char* closingKey;
    } cases[] = {
        {"Apache-2.4-x64", "PHP-8.2", "sv274", "Apache-2.4-x64", "sv274"},
        {"Apache-2.2-Nginx-1.14", "PHP-5.6-x64", "sv273", "PHP-5.6-x64", "sv273"},
        {"Apache-2.2-Nginx-1.14", "PHP-5.5-x64", nullptr, "", ""},
        {"Apache_2.4", "PHP-8.2", nullptr, "", ""},
    };
    // Each row builds its own fixture, so the driver keys set for one row cannot leak into the
    // next.
    for (const Case& c : cases) {
        test::KeepTempVariables keep;
        test::PanelFixture fresh;
        LoadSettings(fresh.panel);
        LoadLanguage(fresh.panel);
        fresh.panel.Settings.SetVar("selfhosts", "1");
        fresh.panel.Settings.SetVar("httpdriver", c.http);
        fresh.panel.Settings.SetVar("phpdriver", c.php);
        MStart(fresh.panel);
        const std::string log = fresh.root.Read("userdata/logs/main.log");
        // For the first row the expected line is two spaces, the sv275 text, " Apache-2.4-x64",
        // then the sv274 text. For rows with an empty closingKey, closingKey[0] is the terminator,
        // so nothing is appended.
        const std::string line =
            "  " + Text("sv275") + " " + c.shown + (c.closingKey[0] ? Text(c.closingKey) : "");
        // Finding the line is compared with whether a rule should refuse, so a missing refusal and
        // an unexpected one both fail.
        EXPECT_EQ(log.find(line) != std::string::npos, c.refusedWith != nullptr)
            << c.http << " " << c.php << "\n"
            << log;
        // The test expects state 0 after MStart on every row, including the two rows no rule
        // refuses.
        EXPECT_EQ(fresh.panel.PanelState, 0);
    }
}

// The root needs the virtual drive but crdisk forbids it. The start must log both the sv107 and
// sv74 texts and leave the state at 0.
TEST_F(StartRefusalTest, ARootFolderThatNeedsTheDriveRefusesWithoutIt) {
    Set("crdisk", "0");
    f.panel.VirtualDiskNeeded = true;
    MStart(f.panel);
    EXPECT_TRUE(Logged(Text("sv107"))) << Log();
    EXPECT_TRUE(Logged(Text("sv74"))) << Log();
    EXPECT_EQ(f.panel.PanelState, 0);
}

// The root folder's path lands in every server's configuration: a character one of them reads as
// syntax refuses the start with a line that says what to do, before anything is written.
TEST_F(StartRefusalTest, ARootFolderWhosePathAConfigurationWouldMisreadIsRefused) {
    // Each folder name is paired with whether the start must refuse it. The last name mixes
    // blanks, parentheses, an ampersand, a tilde and an exclamation mark, and must pass.
    const std::pair<const char*, bool> cases[] = {
        {"we$b", true}, {"a{b}", true}, {"q\"x", true}, {"it's", true},
        {"a;b", true},  {"c#", true},   {"b\\s", true}, {"my stack (2) & co~!", false},
    };
    for (const auto& [name, refused] : cases) {
        // Each name gets its own copy of dist/root under the fixture's temporary folder, and its
        // own Panel with a new host and clock. Only f.os is shared.
        const std::string root = f.root.Path(std::string("roots/") + name);
        fs::create_directories(root);
        fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/root", root,
                 fs::copy_options::recursive);
        test::CountingHost host;
        test::FakeClock clock;
        Panel panel(f.os, host, clock);
        panel.RootDir = root;
        LoadSettings(panel);
        LoadLanguage(panel);
        panel.Settings.SetVar("selfhosts", "1");
        panel.Settings.SetVar("balloon", "0");
        MStart(panel);
        // The log is read from this case's root, not through f.root.
        const std::string log = test::ReadFile(root + "/userdata/logs/main.log");
        // Only the start of the refusal line is matched: two spaces, "The root folder ", the full
        // path, then " holds ".
        EXPECT_EQ(log.find("  The root folder " + root + " holds ") != std::string::npos, refused)
            << name << "\n"
            << log;
        if (refused) {
            EXPECT_NE(log.find("Move or rename it"), std::string::npos) << log;
            EXPECT_EQ(panel.PanelState, 0);
            // The absence of the sendmail configuration in the copied tree is taken as proof that
            // the refused start wrote nothing.
            EXPECT_FALSE(fs::exists(root + "/modules/sendmail/sendmail.ini")) << name;
        }
    }
}

// A domains/localhost folder with a page in it, combined with a non-loopback ip setting, must be
// refused with the sv75 text.
TEST_F(StartRefusalTest, LocalhostAsADomainNeedsTheLoopbackAddress) {
    f.root.Write("domains/localhost/index.html", "x");
    Set("ip", "192.168.0.10");
    MStart(f.panel);
    EXPECT_TRUE(Logged(Text("sv75"))) << Log();
    EXPECT_EQ(f.panel.PanelState, 0);
}

// MStart on a nonzero state, then MStop on state 0, must both return without writing a single log
// line.
TEST_F(StartRefusalTest, BusyPanelAndStoppedStackAreLeftAlone) {
    f.panel.PanelState = 1;
    MStart(f.panel);
    f.panel.PanelState = 0;
    MStop(f.panel);
    EXPECT_EQ(Log(), "");
}

// A balloon's title says what its text says: a start that failed does not read "Starting the
// servers", a finished stop not "Stopping the servers", in every shipped language.
TEST_F(StartRefusalTest, BalloonTitlesAgreeWithTheirText) {
    // Records every balloon's title and text in order; the third argument is ignored.
    struct BalloonHost : test::CountingHost {
        void ShowBalloon(const std::string& title, const std::string& text, bool) override {
            balloons.emplace_back(title, text);
        }
        std::vector<std::pair<std::string, std::string>> balloons;  // title, text
    };
    for (const char* language : {"English", "Russian", "Ukrainian"}) {
        test::KeepTempVariables keepTemp;
        test::PanelFixture fresh;
        BalloonHost host;
        Panel panel(fresh.os, host, fresh.clock);
        // The panel uses the fresh fixture's root folder but talks to the recording host instead
        // of the fixture's own.
        panel.RootDir = fresh.panel.RootDir;
        LoadSettings(panel);
        panel.LangName = language;
        LoadLanguage(panel);
        const auto text = [&](const char* key) { return panel.Settings.GetVar(key); };
        panel.Settings.SetVar("selfhosts", "1");
        panel.Settings.SetVar("balloon", "1");
        // This is the same refusing setup as the drive test, so MStart produces a failure. State 2
        // then lets MStop run.
        panel.Settings.SetVar("crdisk", "0");
        panel.VirtualDiskNeeded = true;
        MStart(panel);
        panel.PanelState = 2;
        MStop(panel);
        using Pair = std::pair<std::string, std::string>;
        // There must be exactly these four balloons in this order, each title key paired with its
        // text key in the loaded language.
        const std::vector<Pair> wanted = {
            {text("sv62"), text("sv71")},
            {text("servers_failed"), text("sv74")},
            {text("sv63"), text("sv70")},
            {text("servers_stopped"), text("sv651")},
        };
        EXPECT_EQ(host.balloons, wanted) << language;
        // Equal pairs could still both carry empty titles, so every title must also be non-empty.
        for (const Pair& balloon : host.balloons)
            EXPECT_FALSE(balloon.first.empty()) << language << ": " << balloon.second;
    }
}

}  // namespace
}  // namespace vantorel
