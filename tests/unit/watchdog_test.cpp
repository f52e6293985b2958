#include "core/stack/watchdog.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/language.h"
#include "support/fake_platform.h"
#include "support/made_up_panel.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

struct BalloonHost : test::CountingHost {
    void ShowBalloon(const std::string& title, const std::string& text, bool isError) override {
        balloons.push_back(title + ": " + text + (isError ? " (error)" : ""));
    }
    std::vector<std::string> balloons;
};

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// A running stack of Nginx and a pool of two php-cgi on the made-up machine, whose launches
// start nothing: every module the watchdog starts again ends at once.
struct WatchedStack {
    WatchedStack() {
        test::PrepareMadeUpPanel(panel, root, os);
        for (auto [key, value] : {std::pair{"debugmode", "0"},
                                  {"httpdriver", "Nginx-1.22"},
                                  {"phpdriver", "PHP-8.2"},
                                  {"httpport", "8080"},
                                  {"phpport", "9000"},
                                  {"cgiprocess", "2"},
                                  {"ip", "127.0.0.1"}}) {
            panel.Settings.SetVar(key, value);
        }
        panel.Settings.SetVar("progdir", root.Dir());
        root.Write("modules/http/Nginx-1.22/nginx", "");
        os.AddProcess(700, 1, "nginx", root.Path("modules/http/Nginx-1.22/nginx"));
        os.Listen(700, "0.0.0.0", 8080);
        // The pool's second port is held by another program, which the watchdog leaves alone.
        os.AddProcess(800, 1, "other", "/usr/bin/other");
        os.Listen(800, "127.0.0.1", 9001);
        panel.PanelState = 2;
        panel.WatchdogActive = true;
    }
    std::string Log() const { return root.Read("userdata/logs/main.log"); }

    test::TempRoot root{true};
    test::KeepTempVariables keepTemp;
    test::FakePlatform os;
    BalloonHost host;
    test::FakeClock clock;
    Panel panel{os, host, clock};
};

TEST(Watchdog, StartsAGoneModuleAgainAndGivesUpOneThatKeepsEnding) {
    WatchedStack s;
    WatchdogTick(s.panel);
    EXPECT_EQ(Count(s.Log(), "PHP-8.2 (port 9000) is gone"), 1u) << s.Log();
    EXPECT_EQ(Count(s.Log(), "Nginx-1.22"), 0u) << s.Log();

    std::erase_if(s.os.processes, [](const ProcessInfo& p) { return p.pid == 700; });
    std::erase_if(s.os.tcpRows, [](const TcpRow& row) { return row.ownerPid == 700; });
    for (int tick = 2; tick <= 7; ++tick)
        WatchdogTick(s.panel);
    const std::string log = s.Log();
    // Seen running before, it is named with its process; four starts again, then given up.
    EXPECT_EQ(Count(log, "Watchdog: Nginx-1.22 (pid 700) is gone"), 1u) << log;
    EXPECT_EQ(Count(log, "Watchdog: Nginx-1.22 is gone"), 3u) << log;
    EXPECT_EQ(Count(log, "PHP-8.2 (port 9000) is gone"), 4u) << log;
    for (const char* name : {"Nginx-1.22", "PHP-8.2 (port 9000)"}) {
        EXPECT_EQ(Count(log, std::string("Watchdog: ") + name +
                                 " ended 5 times within 2 minutes; it is given up"),
                  1u)
            << log;
    }
    EXPECT_EQ(Count(log, "9001"), 0u) << log;
    EXPECT_EQ(s.host.balloons.size(), 2u);
    EXPECT_NE(s.host.balloons.at(0).find("(error)"), std::string::npos);
    EXPECT_EQ(TrayImage(s.panel), 1);
    s.panel.PanelState = 0;
    EXPECT_EQ(TrayImage(s.panel), 0);
}

// Ends spread wider than the window are forgotten: a module that ends now and then over hours is
// started again every time.
TEST(Watchdog, ForgetsEndsOlderThanTwoMinutes) {
    WatchedStack s;
    for (int tick = 0; tick < 12; ++tick) {
        WatchdogTick(s.panel);
        s.os.tick += 30000;
    }
    EXPECT_EQ(Count(s.Log(), "PHP-8.2 (port 9000) is gone"), 12u) << s.Log();
    EXPECT_EQ(Count(s.Log(), "given up"), 0u) << s.Log();
    EXPECT_EQ(TrayImage(s.panel), 2);
}

// A site's own PHP build runs a pool of its own after the profile's, watched port by port.
TEST(Watchdog, StartsASiteBuildsPoolAgainUnderItsBuildsName) {
    WatchedStack s;
    s.panel.SitePhp.SetVar("b.test", "PHP-8.2-b");
    s.os.AddProcess(900, 1, "php-cgi", s.root.Path("modules/php/PHP-8.2-b/php-cgi"));
    s.os.Listen(900, "127.0.0.1", 9003);
    // The start does not wait for a site's pool: not seen yet, it may still be coming up.
    WatchdogTick(s.panel);
    EXPECT_EQ(Count(s.Log(), "PHP-8.2-b (port 9002)"), 0u) << s.Log();
    s.os.tick += (2 * 30 + 1) * 500;  // the start's limit with the default `start`
    WatchdogTick(s.panel);
    const std::string log = s.Log();
    EXPECT_EQ(Count(log, "Watchdog: PHP-8.2-b (port 9002) is gone"), 1u) << log;
    EXPECT_EQ(Count(log, "9003"), 0u) << log;
    EXPECT_EQ(Count(log, "PHP-8.2 (port 9000) is gone"), 2u) << log;  // once a tick
}

}  // namespace
}  // namespace vantorel
