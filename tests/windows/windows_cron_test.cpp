// cron.exe's runner with real jobs through cmd.exe: exit status and output logged, and an end
// that reaches what a job started.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "platform/windows/windows_platform.h"
#include "support/test_root.h"
#include "tools/cron/runner.h"
#include "windows/windows_test_support.h"

namespace vantorel::tools {
namespace {

// Each test gets its own temporary root and a start time cut down to a whole minute. nextMinute is
// one minute and one second later, so Tick is handed a moment just past the first whole minute
// after the runner's start.
class WindowsCronTest : public ::testing::Test {
  protected:
    // The runner logs to logs/cron.log under the root and uses the root folder as its working
    // folder, which is where the job's relative output file lands.
    std::unique_ptr<CronRunner> Runner(const std::string& table) {
        return std::make_unique<CronRunner>(ParseCronTable(table, nullptr),
                                            root.Path("logs/cron.log"), root.Dir(), start);
    }
    std::string Log() const { return root.Read("logs/cron.log"); }

    test::TempRoot root;
    TimePoint start =
        std::chrono::time_point_cast<std::chrono::minutes>(std::chrono::system_clock::now());
    TimePoint nextMinute = start + std::chrono::minutes(1) + std::chrono::seconds(1);
};

TEST_F(WindowsCronTest, AJobRunsInTheWorkingFolderWithItsExitStatusAndOutputLogged) {
    // cmd.exe keeps a blank before "&" in what echo prints.
    auto runner = Runner("* * * * * echo ran>> runs& echo said& exit 3\n");
    runner->Tick(nextMinute);
    // The log is read right after Reap(true), so the job's end entry and its output lines are
    // expected to be there by then.
    runner->Reap(true);
    const std::string log = Log();
    EXPECT_NE(log.find("  end (exit status 3): * * * * * echo ran"), std::string::npos) << log;
    EXPECT_NE(log.find("    | said"), std::string::npos) << log;
    // cmd.exe's echo ends the line with CRLF, and the file sits in the root folder, which shows
    // the job ran in the working folder.
    EXPECT_EQ(root.Read("runs"), "ran\r\n");
}

TEST_F(WindowsCronTest, EndingTheJobsEndsWhatTheyStarted) {
    const std::string program = test::TestProgram().string();
    // "chain 1" makes the test program start one child of its own, so two copies run while the job
    // lives.
    auto runner = Runner("* * * * * \"" + program + "\" chain 1\n");
    runner->Tick(nextMinute);
    WindowsPlatform os;
    // Counts the running processes whose executable is the test program, comparing them as
    // filesystem paths.
    auto running = [&] {
        int count = 0;
        for (const ProcessInfo& process : os.ListProcesses())
            count += std::filesystem::path(process.exePath) == std::filesystem::path(program);
        return count;
    };
    ASSERT_TRUE(test::Eventually([&] { return running() == 2; })) << Log();
    runner->EndJobs();
    runner->Reap(true);
    EXPECT_FALSE(runner->AnyRunning());
    // The count has to reach zero, not one: ending the jobs must also end the child the job
    // started.
    EXPECT_TRUE(test::Eventually([&] { return running() == 0; }));
}

}  // namespace
}  // namespace vantorel::tools
