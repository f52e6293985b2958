#include "core/processes/process_control.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/fake_platform.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

struct ProcessStack {
    ProcessStack() {
        panel.RootDir = root.Dir();
        panel.OwnPid = os.ownPid;
    }
    test::TempRoot root{true};
    test::FakePlatform os;
    test::CountingHost host;
    test::FakeClock clock;
    Panel panel{os, host, clock};
};

TEST(ProcessControl, UnreadableProcessIsKnownByNameAndNeverMatchesAPath) {
    ProcessStack s;
    const std::string nginx = s.root.Write("modules/http/Nginx-1/nginx", "");
    s.os.AddProcess(50, 1, "nginx", "");  // another user's nginx
    s.os.AddProcess(60, 1, "nginx", nginx);
    s.os.AddProcess(61, 60, "nginx", nginx);
    SnapshotProcesses(s.panel, false, false, false);
    EXPECT_EQ(s.panel.PidPaths.GetVar("50"), "nginx");
    EXPECT_EQ(s.panel.PathCounts.GetVar(PathKey(s.panel, nginx)), "2");
    KillByPaths(s.panel, {nginx});
    // The master first: ended workers would otherwise be replaced before it goes.
    EXPECT_EQ(s.os.terminated, (std::vector<std::uint32_t>{60, 61}));
}

TEST(ProcessControl, PathOfAProgramThatIsGoneIsItsName) {
    ProcessStack s;
    // The file was deleted while it ran: nothing on disk has that path any more.
    ProcessInfo gone{70, 1, "redis-server", s.root.Path("modules/redis/R/redis-server")};
    EXPECT_EQ(ProcessPathOf(s.panel, gone), "redis-server");
}

TEST(ProcessControl, KillTreeByPidSparesProtectedProcesses) {
    ProcessStack s;
    s.os.AddProcess(2, 0, "kthreadd", "", true);
    s.os.AddProcess(3, 2, "kworker", "", true);
    s.os.AddProcess(400, 1, "server", "/srv/server");
    s.os.AddProcess(401, 400, "helper", "/srv/helper");
    s.os.AddProcess(402, 401, "kthread", "", true);
    s.os.AddProcess(403, 400, "Vantorel", "/opt/vantorel/Vantorel");
    s.os.processes.back().pid = s.os.ownPid + 1;

    KillTreeByPid(s.panel, 1);  // pid 1 is every process's ancestor
    KillTreeByPid(s.panel, 2);
    KillTreeByPid(s.panel, s.os.ownPid);
    EXPECT_TRUE(s.os.terminated.empty());

    KillTreeByPid(s.panel, 400);
    EXPECT_EQ(s.os.terminated, (std::vector<std::uint32_t>{400, 401, s.os.ownPid + 1}));
}

TEST(ProcessControl, StackModulesFollowTheDriversOrEveryBuildOfAnUnreadableOne) {
    ProcessStack s;
    for (const char* key : {"mysql_driver", "mongo_driver", "phpdriver", "memcachedriver",
                            "dnsdriver", "redisdriver"}) {
        s.panel.Settings.SetVar(key, "none");
    }
    s.panel.Settings.SetVar("httpdriver", "Nginx-1.22");
    s.panel.Settings.SetVar("pg_driver", "PostgreSQL-15");
    MakeStackModules(s.panel);
    // No PHP build exists yet: PHP is looked for in every build, since a site may run on any.
    ASSERT_EQ(s.panel.StackModules.size(), 12u);
    EXPECT_EQ(s.panel.StackModules[0], s.root.Dir() + "/modules/http/Nginx-1.22/bin/httpd");
    EXPECT_EQ(s.panel.StackModules[5], s.root.Dir() + "/modules/database/PostgreSQL-15/bin/pg_ctl");
    EXPECT_EQ(s.panel.StackModules[2], s.root.Dir() + "/modules/database/none/bin/mysqld");
    EXPECT_EQ(s.panel.StackModules[11], s.root.Dir() + "/modules/cron/cron");

    // A profile that lost its PHP setting: the stop still finds every PHP build by path.
    s.root.Write("modules/php/PHP-8.2/php-cgi", "");
    s.root.Write("modules/php/PHP-7.4/php-cgi", "");
    // Nor does one that runs some sites on another build than its own.
    for (const char* driver : {"", "PHP-8.2"}) {
        s.panel.Settings.SetVar("phpdriver", driver);
        MakeStackModules(s.panel);
        EXPECT_EQ(s.panel.StackModules.size(), 18u);
        for (const char* build : {"PHP-8.2", "PHP-7.4"}) {
            const std::string cgi = s.root.Dir() + "/modules/php/" + build + "/php-cgi";
            EXPECT_NE(std::find(s.panel.StackModules.begin(), s.panel.StackModules.end(), cgi),
                      s.panel.StackModules.end())
                << cgi;
        }
    }
}

TEST(ProcessControl, TheStopEndsAChildForkedAfterItsLook) {
    ProcessStack s;
    const std::string cgi = s.root.Write("modules/php/PHP-8.2/php-cgi", "");
    s.panel.Settings.SetVar("phpdriver", "PHP-8.2");
    s.os.AddProcess(80, 1, "php-cgi", cgi);
    s.os.bornOnTerminate[80] = s.os.processes.back();
    s.os.bornOnTerminate[80].pid = 81;
    MakeStackModules(s.panel);
    EndStackModules(s.panel);
    EXPECT_TRUE(std::none_of(s.os.processes.begin(), s.os.processes.end(),
                             [&](const ProcessInfo& p) { return p.exePath == cgi; }));
    EXPECT_EQ(s.os.terminated, (std::vector<std::uint32_t>{80, 81}));
    EXPECT_LT(std::count(s.clock.sleeps.begin(), s.clock.sleeps.end(), 50), 310);
}

TEST(ProcessControl, WaitsEndAtTheirLimits) {
    ProcessStack s;
    const std::string cron = s.root.Write("modules/cron/cron", "");
    s.os.AddProcess(80, 1, "cron", cron);
    MakeStackModules(s.panel);
    WaitForStackModules(s.panel);
    EXPECT_EQ(std::count(s.clock.sleeps.begin(), s.clock.sleeps.end(), 50), 310);  // 31 x 500 ms

    s.clock.sleeps.clear();
    WaitForProcess(s.panel, 0, 0, cron);  // appears at once, then one check that it ended
    EXPECT_EQ(std::count(s.clock.sleeps.begin(), s.clock.sleeps.end(), 50), 10);
}

}  // namespace
}  // namespace vantorel
