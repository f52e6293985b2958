/*
 * Tests the panel's main log and wait helpers through test::PanelFixture, whose fake clock records
 * each sleep and whose host counts message pumps. Log appends time-stamped lines to
 * userdata/logs/main.log, making the folder when needed. Trace writes only while DebugTrace is
 * set. SleepS and SleepM split a pause into slices, with one pump per slice.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "support/test_root.h"

namespace vantorel {
namespace {

class MainLogTest : public ::testing::Test {
  protected:
    std::string LogText() { return f.root.Read("userdata/logs/main.log"); }
    test::PanelFixture f{false};
};

TEST_F(MainLogTest, WritesDatedUtf8LinesAndCreatesAMissingFolder) {
    f.panel.Log("  --------------------------------------------");
    f.panel.Log("  Запуск сервера");
    std::string text = LogText();
    // The message follows the time stamp directly; its own two leading blanks form the gap.
    std::regex line(
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  --------------------------------------------\n)"
        R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d  Запуск сервера\n)");
    EXPECT_TRUE(std::regex_match(text, line)) << text;
}

TEST_F(MainLogTest, TraceLinesOnlyWhenTracing) {
    f.panel.Trace("  hidden");
    f.panel.SleepM(5);
    // An untraced wait writes nothing, so main.log is never even created.
    EXPECT_FALSE(std::filesystem::exists(f.root.Path("userdata/logs/main.log")));
    f.panel.DebugTrace = true;
    f.panel.SleepS(2, 10);
    EXPECT_NE(LogText().find("  Спим 2 секунд\n"), std::string::npos);
}

TEST_F(MainLogTest, WaitsSliceThePauseAndPumpBetweenSlices) {
    struct Case {
        int pause, count;  // count 0: SleepM
        long long slice;
        std::size_t slices;
    } cases[] = {
        {2, 10, 200, 10}, {1, 3, 333, 3}, {20, 10, 2000, 10}, {500, 0, 50, 10}, {5, 0, 0, 10}};
    for (const Case& c : cases) {
        f.clock.sleeps.clear();
        f.host.pumps = 0;
        if (c.count) {
            f.panel.SleepS(c.pause, c.count);
        } else {
            f.panel.SleepM(c.pause);
        }
        EXPECT_EQ(f.clock.sleeps, std::vector<long long>(c.slices, c.slice)) << c.pause;
        EXPECT_EQ(f.host.pumps, static_cast<int>(c.slices));
    }
}

TEST_F(MainLogTest, AnUnwritableLogCostsElevenRetriesThenTheLineIsDropped) {
    // A folder where the file should be can never be opened for appending.
    std::filesystem::create_directories(f.root.Path("userdata/logs/main.log"));
    f.panel.DebugTrace = true;  // the retry wait must not try to log its own trace line
    f.panel.Log("  lost");
    // 11 attempts, each followed by a 10-slice wait of 50 ms, give 110 recorded sleeps.
    EXPECT_EQ(f.clock.sleeps.size(), 11u * 10u);
    EXPECT_EQ(f.clock.sleeps.front(), 50);
}

TEST_F(MainLogTest, DumpMapWritesEveryEntryInOrder) {
    TAssocArray map;
    map.SetVar("site.test", "/r/domains/site.test");
    map.SetVar("b", "2");
    f.panel.DumpMap(map, "SitePaths");
    std::string text =
        std::regex_replace(LogText(), std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "T");
    EXPECT_EQ(text,
              "T  Дамп переменной SitePaths\nT  site.test - /r/domains/site.test\nT  b - 2\n"
              "T  Конец дампа\n");
}

}  // namespace
}  // namespace vantorel
