// The panel starting and stopping real servers on a temporary root folder, reached by name
// through the hosts file, as a user would use it: through vantorelctl.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "core/modules/module_table.h"
#include "core/settings/ini_file.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

using test::CommandResult;
using test::RunCommand;

// Processes whose program lies under the root folder's modules/.
std::vector<std::string> ModuleProcesses(const std::string& root) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(root + "/modules/", 0) == 0) found.push_back(exe.string());
    }
    return found;
}

class StackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // PostgreSQL runs as an unprivileged user that must be able to walk into the root folder.
        chmod(root.Dir().c_str(), 0755);
        CommandResult assembled = RunCommand("bash " + std::string(VANTOREL_SOURCE_DIR) +
                                             "/scripts/assemble-modules.sh " + root.Dir());
        ASSERT_EQ(assembled.status, 0) << assembled.out;
        fs::copy_file(test::VantorelCtl(), root.Path("vantorelctl"));
        // Only what a test switches on runs; every test picks its own modules.
        for (const char* key : {"mysql_driver", "pg_driver", "redisdriver", "memcachedriver"}) {
            Set("main", key, "none");
        }
        Set("main", "start", "20");
        Set("main", "selfhosts", "0");
        userHosts = test::ReadFile("/etc/hosts");
    }

    void TearDown() override {
        Ctl("stop");
        EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts)
            << "the hosts file is not as the user left it";
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        ASSERT_TRUE(
            WriteIniString(root.Path("userdata/profiles/Default.ini"), section, key, value));
    }

    CommandResult Ctl(const std::string& command) {
        return RunCommand(root.Path("vantorelctl") + " " + command);
    }

    std::string Log() { return test::ReadFile(root.Path("userdata/logs/main.log")); }

    static std::string Get(const std::string& url, const std::string& host = "") {
        std::string header = host.empty() ? "" : " -H 'Host: " + host + "'";
        return RunCommand("curl -s --max-time 10" + header + " '" + url + "'").out;
    }

    void AddSite(const std::string& name) {
        root.Write("domains/" + name + "/public_html/index.html", "static " + name + "\n");
        root.Write("domains/" + name + "/public_html/info.php",
                   "<?php echo 'php ' . PHP_MAJOR_VERSION . ' on ' . "
                   "explode(':', $_SERVER['HTTP_HOST'])[0];");
    }

    test::TempRoot root{true};
    std::string userHosts;
};

TEST_F(StackTest, NginxWithThePhpPoolServesSitesAliasesAndTheDemoDatabases) {
    AddSite("shop.test");
    fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/demo/demo.test",
             root.Path("domains/demo.test"), fs::copy_options::recursive);
    root.Write("userdata/profiles/Default_aliases.txt",
               "alias.test;shop.test\n*.shop.test;shop.test\n");
    Set("main", "mysql_driver", "MariaDB-10.11");
    Set("main", "pg_driver", "PostgreSQL-15");
    Set("main", "redisdriver", "Redis-7.0");
    Set("main", "memcachedriver", "Memcached-1.6");

    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://shop.test:8080/"), "static shop.test\n");
    EXPECT_EQ(Get("http://shop.test:8080/info.php"), "php 8 on shop.test");
    EXPECT_EQ(Get("http://alias.test:8080/info.php"), "php 8 on alias.test");
    EXPECT_EQ(Get("http://127.0.0.1:8080/info.php", "www.shop.test"), "php 8 on www.shop.test");
    std::string demo = Get("http://demo.test:8080/");
    for (const char* check : {"MariaDB: OK", "PostgreSQL: OK", "Redis: OK", "Memcached: OK"}) {
        EXPECT_NE(demo.find(check), std::string::npos) << check << "\n" << demo;
    }
    EXPECT_TRUE(fs::exists(root.Path("userdata/PostgreSQL-15/PG_VERSION")));
    CommandResult status = Ctl("status");
    EXPECT_EQ(status.status, 0) << status.out;

    CommandResult stopped = Ctl("stop");
    EXPECT_EQ(stopped.status, 0) << stopped.out;
    EXPECT_EQ(Get("http://127.0.0.1:8080/"), "");
}

class HttpLayoutTest : public StackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HttpLayoutTest, ServesStaticAndPhpPagesByName) {
    AddSite("one.test");
    AddSite("two.test");
    root.Write("userdata/profiles/Default_aliases.txt", "alias.test;two.test\n");
    Set("main", "httpdriver", GetParam());
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://one.test:8080/"), "static one.test\n");
    EXPECT_EQ(Get("http://two.test:8080/info.php"), "php 8 on two.test");
    EXPECT_EQ(Get("http://alias.test:8080/info.php"), "php 8 on alias.test");
}

INSTANTIATE_TEST_SUITE_P(Layouts, HttpLayoutTest,
                         ::testing::Values("Apache_2.4", "Apache_2.4+Nginx-1.22"),
                         [](const auto& info) {
                             return std::string(info.param).find("Nginx") != std::string::npos
                                        ? "ApacheBehindNginx"
                                        : "Apache";
                         });

TEST_F(StackTest, APortHeldByAnotherProgramRefusesTheStartUnlessAstartEndsIt) {
    AddSite("site.test");
    // The holder is a program of the test's own outside modules/, so the refusal must name it.
    const std::string holder = root.Path("holder/port-holder");
    fs::create_directories(root.Path("holder"));
    fs::copy_file(VANTOREL_TEST_PROGRAM, holder);
    RunCommand("setsid " + holder + " listen 127.0.0.1 8080 >/dev/null 2>&1 &");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    CommandResult refused = Ctl("start");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(Log().find(holder), std::string::npos) << Log();

    Set("main", "astart", "1");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://site.test:8080/"), "static site.test\n");
}

TEST_F(StackTest, AModuleThatCannotStartFailsTheStartAndTheRestIsStoppedAgain) {
    AddSite("site.test");
    Set("main", "redisdriver", "Redis-7.0");
    root.Write("userdata/config/Nginx-1.22_server.conf",
               test::ReadFile(root.Path("userdata/config/Nginx-1.22_server.conf")) +
                   "no_such_directive on;\n");
    Set("main", "start", "3");
    CommandResult started = Ctl("start");
    EXPECT_NE(started.status, 0);
    std::string log = Log();
    EXPECT_NE(log.find("Nginx-1.22"), std::string::npos) << log;
    EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
}

TEST_F(StackTest, TheWatchdogReplacesAKilledPhpProcess) {
    AddSite("site.test");
    RunCommand("setsid " + root.Path("vantorelctl") + " run > " + root.Path("run.out") + " 2>&1 &");
    // The watchdog starts once the start has ended.
    for (int i = 0;
         i < 60 && test::ReadFile(root.Path("run.out")).find("running;") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Get("http://site.test:8080/info.php"), "php 8 on site.test")
        << test::ReadFile(root.Path("run.out")) << Log();
    RunCommand("pkill -9 -f '^" + root.Path("modules/php/PHP-8.2/php-cgi") + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Two watchdog ticks are four seconds; each replacement waits one second.
    std::string again;
    for (int i = 0; i < 16 && again != "php 8 on site.test"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        again = Get("http://site.test:8080/info.php");
    }
    EXPECT_EQ(again, "php 8 on site.test") << test::ReadFile(root.Path("run.out")) << Log();
    RunCommand("pkill -TERM -f '^" + root.Path("vantorelctl") + " '");
    for (int i = 0; i < 40 && !ModuleProcesses(root.Dir()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{})
        << test::ReadFile(root.Path("run.out"));
}

TEST_F(StackTest, BindAnswersForALocalDomain) {
    AddSite("site.test");
    Set("main", "dnsdriver", "Bind-9.18");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(RunCommand("dig @127.0.0.1 site.test +short +time=2 +tries=1").out, "127.0.0.1\n");
}

TEST_F(StackTest, APanelKilledInTheMiddleOfAStartIsCleanedUpByTheNextStart) {
    AddSite("site.test");
    Set("main", "mysql_driver", "MariaDB-10.11");
    // The command and the headless panel it leaves behind, both killed in the middle.
    RunCommand("(" + root.Path("vantorelctl") +
               " start >/dev/null 2>&1 & sleep 1.5; pkill -9 -f '^" + root.Path("vantorelctl") +
               " ')");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://site.test:8080/"), "static site.test\n");
    std::string hosts = test::ReadFile("/etc/hosts");
    std::size_t first = hosts.find("site.test");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(hosts.find("site.test", first + 1), std::string::npos) << hosts;
}

}  // namespace
}  // namespace vantorel
