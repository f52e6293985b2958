/*
 * Runs copies of the test program under a temporary root folder and checks the panel's process
 * functions against the real process table: ending programs by path or by process tree, recording
 * counts, pids and paths in a snapshot, mounting the root folder as a drive, and waiting for a
 * program to appear or to end. Each test starts programs through RealStack and polls with
 * WaitForCount until the table shows the expected number. It then calls the function under test
 * and checks the counts, the panel's maps filled by SnapshotProcesses, or the trace lines that
 * DebugTrace makes appear in userdata/logs/main.log.
 */
#include "core/processes/process_control.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "core/processes/virtual_drive.h"
#include "core/settings/language.h"
#include "integration/real_stack.h"

namespace vantorel {
namespace {

using test::RealStack;

TEST(ProcessControl, KillByPathsEndsSameNamedChildrenOnly) {
    RealStack s;
    const std::string nginx = s.Install("modules/http/Nginx-1/nginx");
    const std::string other = s.Install("modules/http/Nginx-1/worker-helper");
    // As the waits below require, "chain 2" gives three processes of this program, and "spawn"
    // adds one process of the helper.
    ASSERT_TRUE(s.Start(nginx, {"chain", "2", "spawn", other}));
    ASSERT_TRUE(s.WaitForCount(nginx, 3));
    ASSERT_TRUE(s.WaitForCount(other, 1));

    s.panel.DebugTrace = true;
    // Only the nginx path is passed, so the helper must still run afterwards even though it was
    // started from that chain. The trace checked below reaches the log only because DebugTrace was
    // set first.
    KillByPaths(s.panel, {nginx});
    EXPECT_TRUE(s.WaitForCount(nginx, 0));
    EXPECT_EQ(s.Count(other), 1);
    std::string log = s.root.Read("userdata/logs/main.log");
    EXPECT_NE(log.find("  Убиваем процессы согласно полученного списка путей"), std::string::npos);
    EXPECT_NE(log.find("  Терминация процесса "), std::string::npos);
}

TEST(ProcessControl, TwoCopiesCountTwiceAndTheLaterIsNamed) {
    RealStack s;
    const std::string redis = s.Install("modules/redis/Redis-7/redis-server");
    auto first = s.Start(redis, {});
    auto second = s.Start(redis, {});
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(s.WaitForCount(redis, 2));
    SnapshotProcesses(s.panel, false, false, false);
    const std::string key = PathKey(s.panel, redis);
    EXPECT_EQ(s.panel.PathCounts.GetVar(key), "2");
    // With two copies under one key the count is "2" and the pid kept is the larger one: pids 4100
    // and 4107 give "4107".
    EXPECT_EQ(s.panel.PathPids.GetVar(key), std::to_string(std::max(*first, *second)));
    EXPECT_EQ(s.panel.PidPaths.GetVar(std::to_string(*first)), redis);
    EXPECT_EQ(s.panel.PidPorts.GetVar(std::to_string(*first)), "0");
}

TEST(ProcessControl, ProgramStartedThroughTheDriveHasTheRootFolderPath) {
    RealStack s;
    s.panel.Settings.SetVar("crdisk", "2");
    s.panel.Settings.SetVar("vdisk", "q");
    const std::string php = s.Install("modules/php/PHP-8/php-cgi");
    ASSERT_EQ(MountVirtualDrive(s.panel), StartCheck::GoOn);
    const std::string throughDrive = s.os.DriveLinkPath("q") + "/modules/php/PHP-8/php-cgi";
    auto viaDrive = s.Start(throughDrive, {});
    auto viaRoot = s.Start(php, {});
    ASSERT_TRUE(viaDrive && viaRoot);
    ASSERT_TRUE(s.WaitForCount(php, 2));
    SnapshotProcesses(s.panel, false, false, false);
    // The copy started through the drive link is recorded under the root folder's path, which is
    // why both copies count under one key.
    EXPECT_EQ(s.panel.PidPaths.GetVar(std::to_string(*viaDrive)), php);
    EXPECT_EQ(s.panel.PathCounts.GetVar(PathKey(s.panel, php)), "2");
    UnmountVirtualDrive(s.panel);
    EXPECT_FALSE(s.os.DriveTarget("q").has_value());
}

TEST(ProcessControl, StaleModulesAreEndedAndWaitedFor) {
    RealStack s;
    for (const char* key : {"mysql_driver", "mongo_driver", "pg_driver", "memcachedriver",
                            "dnsdriver", "redisdriver"}) {
        s.panel.Settings.SetVar(key, "none");
    }
    s.panel.Settings.SetVar("httpdriver", "Nginx-1");
    s.panel.Settings.SetVar("phpdriver", "PHP-8");
    const std::string nginx = s.Install("modules/http/Nginx-1/nginx");
    const std::string php = s.Install("modules/php/PHP-8/php-cgi");
    MakeStackModules(s.panel);
    // With every other driver set to "none", the list still holds 15 entries, and these checks pin
    // slot 1 to the http module and slot 7 to the php one.
    ASSERT_EQ(s.panel.StackModules.size(), 15u);
    ASSERT_EQ(s.panel.StackModules[1], nginx);
    ASSERT_EQ(s.panel.StackModules[7], php);
    ASSERT_TRUE(s.Start(nginx, {"chain", "1"}));
    ASSERT_TRUE(s.Start(php, {}));
    ASSERT_TRUE(s.WaitForCount(nginx, 2));

    s.panel.DebugTrace = true;
    KillByPaths(s.panel, s.panel.StackModules);
    // The counts below are read once, without polling, so WaitForStackModules must return only
    // after both programs have gone.
    WaitForStackModules(s.panel);
    EXPECT_EQ(s.Count(nginx) + s.Count(php), 0);
    EXPECT_NE(s.root.Read("userdata/logs/main.log").find("  Ожидание закрытия процессов"),
              std::string::npos);
}

TEST(ProcessControl, KillTreeByPidEndsDescendantsOfAnyName) {
    RealStack s;
    const std::string mysqld = s.Install("modules/database/MariaDB-10/bin/mysqld");
    const std::string shell = s.Install("modules/database/MariaDB-10/bin/helper-shell");
    auto owner = s.Start(mysqld, {"chain", "1", "spawn", shell});
    ASSERT_TRUE(owner);
    ASSERT_TRUE(s.WaitForCount(mysqld, 2));
    ASSERT_TRUE(s.WaitForCount(shell, 1));
    // Unlike KillByPaths, ending the tree under the owner's pid also ends the helper, whose
    // program path differs.
    KillTreeByPid(s.panel, *owner);
    EXPECT_TRUE(s.WaitForCount(mysqld, 0));
    EXPECT_TRUE(s.WaitForCount(shell, 0));
}

TEST(ProcessControl, WaitForProcessSeesTheProgramComeAndGo) {
    RealStack s;
    const std::string initdb = s.Install("modules/database/PostgreSQL-15/bin/initdb");
    auto pid = s.Start(initdb, {});
    ASSERT_TRUE(pid);
    s.panel.DebugTrace = true;
    // Two calls with their wait arguments swapped. After the first, the program's key is in
    // PathPids; after the second, once the OS has ended the process, the key is gone.
    WaitForProcess(s.panel, 20, -1, initdb);
    EXPECT_TRUE(s.panel.PathPids.IsSet(PathKey(s.panel, initdb)));
    s.os.Terminate(*pid);
    WaitForProcess(s.panel, -1, 20, initdb);
    EXPECT_FALSE(s.panel.PathPids.IsSet(PathKey(s.panel, initdb)));
    std::string log = s.root.Read("userdata/logs/main.log");
    EXPECT_NE(log.find("  Начало ожидания процесса " + initdb), std::string::npos);
    EXPECT_NE(log.find("  Конец ожидания процесса " + initdb), std::string::npos);
}

}  // namespace
}  // namespace vantorel
