/*
 * Tests the cron tool. ParseCronTable turns table text into jobs and, when given a vector, records
 * why each bad line was skipped. CronSchedule::Matches tests a local broken-down time against the
 * five fields. CronRunner is built with the jobs, a log path, a working folder and a start time,
 * starts due jobs on Tick and collects them on Reap. The runner tests run real shell jobs and pass
 * the time in by hand, so the test chooses every minute boundary.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "support/assembled_root.h"
#include "tools/cron/cron_table.h"
#include "tools/cron/runner.h"

namespace vantorel::tools {
namespace {

// Month and year are given the human way and turned into struct tm's offsets from 1900 and from
// January.
std::tm At(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_isdst = -1;
    std::time_t seconds = mktime(&t);  // fills in the weekday
    // localtime_r refills every field from the seconds, so Matches sees the normalised time,
    // weekday included.
    localtime_r(&seconds, &t);
    return t;
}

CronSchedule Parse(const std::string& line) {
    std::vector<std::string> skipped;
    // " true" is added as the command, because a line with only five fields is skipped.
    auto jobs = ParseCronTable(line + " true", &skipped);
    EXPECT_EQ(jobs.size(), 1u) << (skipped.empty() ? "" : skipped[0]);
    // On failure an empty schedule is returned; the EXPECT above has already reported the failure.
    return jobs.empty() ? CronSchedule{} : jobs[0].schedule;
}

TEST(CronScheduleTest, FieldsRangesStepsListsAndTheTwoDayFields) {
    struct Case {
        const char* schedule;
        std::tm when;
        bool matches;
    };
    // 2026-12-14 is a Monday.
    const Case cases[] = {
        {"* * * * *", At(2026, 12, 14, 3, 7), true},
        {"*/5 * * * 1-5", At(2026, 12, 14, 3, 10), true},
        {"*/5 * * * 1-5", At(2026, 12, 14, 3, 11), false},
        {"*/5 * * * 1-5", At(2026, 12, 13, 3, 10), false},  // Sunday
        {"0 0 * * 7", At(2026, 12, 13, 0, 0), true},        // 7 is Sunday
        {"0 0 * * 0", At(2026, 12, 13, 0, 0), true},
        {"15,45 9-17/4 * * *", At(2026, 12, 14, 13, 45), true},
        {"15,45 9-17/4 * * *", At(2026, 12, 14, 11, 45), false},
        {"5/20 * * * *", At(2026, 12, 14, 1, 45), true},
        {"0 12 1 * 1", At(2026, 12, 14, 12, 0), true},  // either day field may match
        {"0 12 1 * 1", At(2026, 12, 15, 12, 0), false},
        {"0 12 */2 * *", At(2026, 12, 15, 12, 0), true},  // a step still restricts the day
        {"0 12 * 2 *", At(2026, 12, 14, 12, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.schedule).Matches(c.when), c.matches) << c.schedule;
}

TEST(CronTabParseTest, MalformedLinesAreSkippedWithTheirReason) {
    std::vector<std::string> skipped;
    auto jobs = ParseCronTable(
        "# comment\n\n*/5 * * * * php \"/w/job one.php\" --x\n61 * * * * true\n* * * *\n"
        "* * 0 * * true\n1-2-3 * * * * true\n* * * * */0 true\n59/2147483647 * * * * true\n"
        "* * * 1-12/2147483647 * true\n*1 * * * * true\n* 1-* * * * true\n0 0 1 1 * late\n",
        &skipped);
    ASSERT_EQ(jobs.size(), 2u);  // a bad line costs only itself
    EXPECT_EQ(jobs[0].command, "php \"/w/job one.php\" --x");
    EXPECT_EQ(jobs[1].command, "late");
    ASSERT_EQ(skipped.size(), 9u);
    EXPECT_EQ(skipped[0],
              "line 4: the minute field \"61\" is not a cron field of 0-59: 61 * * * * true");
    EXPECT_NE(skipped[1].find("line 5: a job needs five time fields and a command"),
              std::string::npos);
    EXPECT_NE(skipped[2].find("the day field \"0\""), std::string::npos);
    // A step as large as 2147483647 is reported against the field it appears in, like any other
    // bad field.
    EXPECT_NE(skipped[5].find("line 9: the minute field \"59/2147483647\""), std::string::npos);
    EXPECT_NE(skipped[6].find("the month field"), std::string::npos);
}

// The runner with real jobs (sh) and a clock the test moves.
class CronRunnerTest : public ::testing::Test {
  protected:
    using Minutes = std::chrono::minutes;
    // One second past minute m's start, so each Tick lands inside a known minute.
    TimePoint Minute(int m) const { return start + Minutes(m) + std::chrono::seconds(1); }
    std::unique_ptr<CronRunner> Runner(const std::string& table) {
        // nullptr: reasons for skipped lines are not collected here.
        auto jobs = ParseCronTable(table, nullptr);
        return std::make_unique<CronRunner>(std::move(jobs), root.Path("logs/cron.log"), root.Dir(),
                                            start);
    }
    // Each job run appends one line to "runs", so its line count is the number of runs.
    int Runs() const {
        const std::string log = root.Read("runs");
        return static_cast<int>(std::count(log.begin(), log.end(), '\n'));
    }
    std::string Log() const { return root.Read("logs/cron.log"); }

    test::TempRoot root;
    // A whole minute, so Minute(n) is n minutes after the start's minute.
    TimePoint start = std::chrono::time_point_cast<Minutes>(std::chrono::system_clock::now());
};

TEST_F(CronRunnerTest, AJobEveryMinuteRunsOnceAMinuteWithItsExitStatusAndOutputLogged) {
    auto runner = Runner("* * * * * echo ran >> runs; echo said; exit 3\n");
    // The start's own minute is not run.
    runner->Tick(start + std::chrono::seconds(30));  // the start's own minute runs nothing
    // The test reads the output straight after Reap(true), so it relies on that call having waited
    // for the jobs.
    runner->Reap(true);
    EXPECT_EQ(Runs(), 0);
    runner->Tick(Minute(1));
    // A second Tick within the same minute does not start the job again.
    runner->Tick(Minute(1) + std::chrono::seconds(20));
    runner->Reap(true);
    EXPECT_EQ(Runs(), 1);
    runner->Tick(Minute(2));
    runner->Reap(true);
    EXPECT_EQ(Runs(), 2);
    const std::string log = Log();
    EXPECT_NE(log.find("  start: * * * * * echo ran"), std::string::npos) << log;
    EXPECT_NE(log.find("  end (exit status 3): * * * * * echo ran"), std::string::npos) << log;
    EXPECT_NE(log.find("    | said\n"), std::string::npos) << log;
    // The relative "runs" path was resolved in root.Dir(), the working folder given to the runner.
    EXPECT_EQ(root.Read("runs"), "ran\nran\n");  // ran in the working folder given
}

TEST_F(CronRunnerTest, ClockJumpsNeverRepeatARunAndCatchUpOnlyOnce) {
    auto runner = Runner("* * * * * echo x >> runs\n");
    runner->Tick(Minute(1));
    runner->Reap(true);
    // Moving back half an hour starts nothing, and coming forward again to minute 1 does not
    // repeat it.
    runner->Tick(Minute(-30));  // the clock set back half an hour
    runner->Reap(true);
    runner->Tick(Minute(1));  // and forward again to the minute that already ran
    runner->Reap(true);
    EXPECT_EQ(Runs(), 1);
    // Minutes 2 to 20 were all skipped over, yet they produce one run, not nineteen.
    runner->Tick(Minute(20));  // nineteen minutes missed: one run catches up
    runner->Reap(true);
    EXPECT_EQ(Runs(), 2);
}

TEST_F(CronRunnerTest, AnOverrunningJobIsNotStartedTwice) {
    auto runner = Runner("* * * * * echo x >> runs; while [ ! -e stop ]; do sleep 0.05; done\n");
    runner->Tick(Minute(1));
    // Waits until the first run has written its line before moving to the next minute.
    ASSERT_TRUE(test::WaitFor(20, [&] { return Runs() == 1; }));
    runner->Tick(Minute(2));
    // Reap(false) returns while the job is still looping, so it is still counted as running.
    runner->Reap(false);
    EXPECT_TRUE(runner->AnyRunning());
    EXPECT_NE(Log().find("still running, this run is skipped"), std::string::npos) << Log();
    root.Write("stop", "");
    runner->Reap(true);
    EXPECT_FALSE(runner->AnyRunning());
    // The minute-2 run was skipped, so only one line was ever written.
    EXPECT_EQ(Runs(), 1);
}

}  // namespace
}  // namespace vantorel::tools
