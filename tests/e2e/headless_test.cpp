// The headless panel that `vantorelctl start` leaves behind, with real servers: it keeps the PHP
// pool at full size, runs the autostart list, ends with `stop`, and it is the only one that
// starts a root folder's stack however many copies ask at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/settings/ini_file.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

using test::CommandResult;
using test::RunCommand;

// Checks the condition every 50 ms; it returns false only when the deadline has passed and the
// condition is still false.
bool WaitFor(double seconds, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    // The search resumes one character after each match, so overlapping matches count: "aa"
    // appears twice in "aaa".
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

class HeadlessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The servers run as other users and must be able to enter the root, so it is set to 0755.
        // Only the web server and PHP are assembled, and the other drivers are set to none.
        chmod(root.Dir().c_str(), 0755);
        CommandResult assembled =
            RunCommand("bash " + std::string(VANTOREL_SOURCE_DIR) +
                       "/scripts/assemble-modules.sh --only http,php " + root.Dir());
        ASSERT_EQ(assembled.status, 0) << assembled.out;
        fs::copy_file(test::VantorelCtl(), root.Path("vantorelctl"));
        fs::copy_file(fs::path(test::VantorelCtl()).parent_path() / "vantorel-helper",
                      root.Path("vantorel-helper"));
        for (const char* key : {"mysql_driver", "pg_driver", "redisdriver", "memcachedriver"}) {
            Set(key, "none");
        }
        Set("start", "20");
        Set("selfhosts", "0");
        // One main log over the whole test: every start and stop is counted in it.
        ASSERT_TRUE(WriteIniString(root.Path("userdata/init.ini"), "main", "clearlogs", "0"));
        root.Write("domains/site.test/public_html/info.php", "<?php echo 'php ' . getmypid();");
        // A snapshot of the hosts file, so TearDown can check that the stack's entries were
        // removed again.
        userHosts = test::ReadFile("/etc/hosts");
    }

    void TearDown() override {
        // Stops again in case a test failed partway through; then the headless panel must exit and
        // the hosts file must match the snapshot.
        Ctl("stop");
        EXPECT_TRUE(WaitFor(20, [&] { return !HeadlessPanelRuns(); }));
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts);
    }

    void Set(const std::string& key, const std::string& value) {
        ASSERT_TRUE(WriteIniString(root.Path("userdata/profiles/Default.ini"), "main", key, value));
    }
    CommandResult Ctl(const std::string& command) {
        return RunCommand(root.Path("vantorelctl") + " " + command);
    }
    bool HeadlessPanelRuns() {
        // Finds the headless panel by its command line, the root's vantorelctl ending in "serve";
        // pgrep exits with 0 when something matches.
        return RunCommand("pgrep -f '^" + root.Path("vantorelctl") + " .*serve$'").status == 0;
    }
    std::string Log() { return test::ReadFile(root.Path("userdata/logs/main.log")); }

    test::TempRoot root{true};
    std::string userHosts;
};

TEST_F(HeadlessTest, KeepsPhpAnsweringRunsTheAutostartListAndEndsWithStop) {
    const int maxRequests = 5;
    const int processes = 2;
    Set("maxrequests", std::to_string(maxRequests));
    Set("cgiprocess", std::to_string(processes));
    const std::string marker = root.Path("userdata/autostart.ran");
    root.Write("progs/mark.sh", "#!/bin/sh\ntouch '" + marker + "'\n");
    chmod(root.Path("progs/mark.sh").c_str(), 0755);
    // missing.sh comes first, so the marker appears only if the list goes on past an entry that
    // does not exist.
    root.Write("userdata/profiles/Default_autostart.txt",
               "%progdir%/progs/missing.sh\n"
               "%progdir%/progs/mark.sh\n");

    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_TRUE(HeadlessPanelRuns());

    // Past every pool process's request limit three times over, the site keeps answering: a
    // process that ends at its limit is replaced (by the watchdog, or by its pool master).
    for (int request = 0; request < 3 * maxRequests * processes; ++request) {
        std::string answer;
        EXPECT_TRUE(WaitFor(
            15,
            [&] {
                answer = RunCommand("curl -s --max-time 5 http://site.test:8080/info.php").out;
                return answer.rfind("php ", 0) == 0;
            }))
            << "request " << request << ": " << answer << Log();
    }
    EXPECT_TRUE(WaitFor(20, [&] { return fs::exists(marker); }))
        << "the autostart list did not run";

    CommandResult stopped = Ctl("stop");
    EXPECT_EQ(stopped.status, 0) << stopped.out;
    EXPECT_TRUE(WaitFor(20, [&] { return !HeadlessPanelRuns(); }))
        << "the headless panel outlived the stack";
    // pgrep exits with 1 when no process runs from under modules/, which means every server ended
    // along with the panel.
    EXPECT_EQ(RunCommand("pgrep -f '^" + root.Path("modules/") + "'").status, 1);
}

TEST_F(HeadlessTest, TwoStartsAtOnceStartTheStackOnceWithItsHostsSection) {
    // Without a web server, each round only tests start, stop and the hosts section.
    Set("httpdriver", "none");
    const int rounds = 20;
    for (int round = 0; round < rounds; ++round) {
        const std::string ctl = root.Path("vantorelctl");
        // Both starts run as background subshells; each echoes its own exit status, and wait joins
        // them.
        CommandResult both =
            RunCommand("(" + ctl + " start >" + root.Path("a.out") + " 2>&1; echo a=$?) & (" + ctl +
                       " start >" + root.Path("b.out") + " 2>&1; echo b=$?) & wait");
        ASSERT_NE(both.out.find("a=0"), std::string::npos)
            << both.out << root.Read("a.out") << Log();
        ASSERT_NE(both.out.find("b=0"), std::string::npos)
            << both.out << root.Read("b.out") << Log();
        const std::string hosts = test::ReadFile("/etc/hosts");
        // Exactly one site.test entry: a second start of the stack would add the hosts section
        // twice.
        ASSERT_EQ(Count(hosts, "site.test"), 1u) << "round " << round << "\n" << hosts;
        ASSERT_EQ(Ctl("stop").status, 0);
        ASSERT_TRUE(WaitFor(20, [&] { return !HeadlessPanelRuns(); }));
        ASSERT_EQ(Count(test::ReadFile("/etc/hosts"), "site.test"), 0u);
    }
    // Each round ran one start and one stop.
    const std::string log = Log();
    // clearlogs is 0, so the log holds all 20 rounds, and each message must appear exactly once
    // per round.
    EXPECT_EQ(Count(log, "The servers started"), static_cast<std::size_t>(rounds)) << log;
    EXPECT_EQ(Count(log, "The servers stopped"), static_cast<std::size_t>(rounds)) << log;
}

}  // namespace
}  // namespace vantorel
