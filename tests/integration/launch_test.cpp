// Module launches on the real platform, with the test program standing in for a server.
#include <gtest/gtest.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/stack/launch.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Fixture that copies the test program into the memcached module folder, so memcached is the only
// server with a program to start. Each other HTTP, database, DNS and Redis driver is set to none
// after the settings load, so the later SetVar calls override the loaded profile.
class LaunchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        program = f.root.Path("modules/memcached/Memcached-1.6/memcached");
        fs::create_directories(fs::path(program).parent_path());
        // The copy must exist before any launch, because a launch reports a program that is not at
        // its path and starts nothing.
        fs::copy_file(VANTOREL_TEST_PROGRAM, program);
        LoadSettings(f.panel);
        LoadLanguage(f.panel);
        for (const char* key :
             {"httpdriver", "mysql_driver", "pg_driver", "redisdriver", "dnsdriver"}) {
            f.panel.Settings.SetVar(key, "none");
        }
        // With the request log switched off, the debug test can show that the console adds -vv
        // regardless of this switch.
        f.panel.Settings.SetVar("memcache_log", "0");
        // The launch writes its messages to main.log in this folder, and the missing-program test
        // reads them back from there.
        fs::create_directories(f.root.Path("userdata/logs"));
    }
    // Kills every process started from the copied path, so a launched memcached does not outlive
    // its test.
    void TearDown() override { KillByPaths(f.panel, {program}); }

    // Polls up to 40 times at 50 ms intervals, about two seconds in total. Each snapshot refreshes
    // PathCounts, and the result is true once a process whose path key matches the copied program
    // shows up.
    bool Runs() {
        for (int i = 0; i < 40; ++i) {
            SnapshotProcesses(f.panel, false, false, false);
            if (f.panel.PathCounts.IsSet(PathKey(f.panel, program))) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    test::PanelFixture f;
    std::string program;
};

TEST_F(LaunchTest, AMissingProgramIsNamedByItsPathAndNothingStarts) {
    // Redis-7.0 has no program installed here. The launch must fail as a whole, so memcached must
    // not start either, and the log names the expected redis-server path.
    f.panel.Settings.SetVar("redisdriver", "Redis-7.0");
    EXPECT_FALSE(LaunchModules(f.panel));
    EXPECT_FALSE(Runs());
    EXPECT_NE(f.root.Read("userdata/logs/main.log")
                  .find(f.root.Path("modules/redis/Redis-7.0/redis-server") + ": no such program"),
              std::string::npos);
}

TEST_F(LaunchTest, HiddenLaunchLeavesNoDebugScript) {
    // A stale debug.sh is planted first, so the test can show that a launch with debugmode 0
    // removes it.
    f.root.Write("modules/memcached/Memcached-1.6/debug.sh", "old\n");
    f.panel.Settings.SetVar("debugmode", "0");
    EXPECT_TRUE(LaunchModules(f.panel));
    EXPECT_TRUE(Runs());
    EXPECT_FALSE(fs::exists(f.root.Path("modules/memcached/Memcached-1.6/debug.sh")));
}

TEST_F(LaunchTest, DebugModeWritesTheConsoleScriptAndStartsHiddenWithoutADisplay) {
    // With neither display variable set, debug mode cannot open a console window, so it starts the
    // server hidden but still writes the console script.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    f.panel.Settings.SetVar("debugmode", "1");
    LaunchModules(f.panel);
    EXPECT_TRUE(Runs());
    const std::string script = f.root.Read("modules/memcached/Memcached-1.6/debug.sh");
    // The console always shows every request, whatever the log switch says.
    EXPECT_NE(script.find("'" + program + "' '-m' '64'"), std::string::npos) << script;
    EXPECT_NE(script.find("'-vv'"), std::string::npos) << script;
    // The last 10 characters of the script must be exactly "read -r _\n", so the script waits for
    // input after the server ends.
    EXPECT_EQ(script.substr(script.size() - 10), "read -r _\n") << script;
}

// MongoDB, like every other server, never runs as root: a root panel starts it as the web user,
// in a data folder and a log that are that user's.
TEST_F(LaunchTest, ARootPanelRunsMongoDbAsTheWebUserInItsOwnDataFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "only a root panel changes the user";
    const std::string mongod = f.root.Path("modules/database/MongoDB-7.0/mongod");
    fs::create_directories(fs::path(mongod).parent_path());
    fs::copy_file(VANTOREL_TEST_PROGRAM, mongod);
    // The web user must reach its program, as in a root folder set up for a root panel.
    fs::permissions(f.root.Dir(), fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::add);
    f.panel.Settings.SetVar("mongo_driver", "MongoDB-7.0");
    f.panel.Settings.SetVar("debugmode", "0");
    // Marks the panel as a root panel, which makes the launch switch to the web user returned by
    // WebUser.
    f.panel.IsAdmin = true;
    const std::string user = WebUser(f.panel);
    const passwd* account = getpwnam(user.c_str());
    ASSERT_NE(account, nullptr) << user;

    LaunchModule(f.panel, Module::MongoDb);
    std::optional<std::uint32_t> pid;
    for (int i = 0; i < 40 && !pid; ++i) {
        SnapshotProcesses(f.panel, false, false, false);
        if (f.panel.PathPids.IsSet(PathKey(f.panel, mongod))) {
            pid = std::stoul(f.panel.PathPids.GetVar(PathKey(f.panel, mongod)));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    ASSERT_TRUE(pid) << "mongod did not start";
    struct stat process {};
    // The owner of a process's /proc entry is that process's user, so this checks which account
    // mongod runs as.
    ASSERT_EQ(stat(("/proc/" + std::to_string(*pid)).c_str(), &process), 0);
    EXPECT_EQ(process.st_uid, account->pw_uid);
    // lstat checks the owner of each path itself, without following a link, for both the data
    // folder and the error log.
    for (const char* path : {"userdata/MongoDB-7.0", "userdata/logs/MongoDB-7.0_error.log"}) {
        struct stat file {};
        ASSERT_EQ(lstat(f.root.Path(path).c_str(), &file), 0) << path;
        EXPECT_EQ(file.st_uid, account->pw_uid) << path;
    }
    // TearDown only kills the memcached copy, so mongod must be stopped here.
    KillByPaths(f.panel, {mongod});
}

}  // namespace
}  // namespace vantorel
