/*
 * Tests which log-viewer tabs a profile shows, which tab a module's log opens, and how LogTail
 * reads and follows the end of a log. Profile builds a panel with every listed module off and only
 * Nginx and PHP named, so each case turns on just what it checks. LogTabs returns all tabs with a
 * visible flag, and Visible joins the visible indexes. TailTest writes some.log under a temporary
 * root and drives LogTail in the order the viewer must use: Open, IndexMore until Indexed, then
 * Lines or Grow. The last tests cover the tail-length setting, mail-file names in log lines and
 * the list of caught mails.
 */
#include "core/desk/log_tabs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "core/desk/log_tail.h"
#include "core/modules/module_table.h"
#include "platform/text_codec.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

// A panel with every optional module off, on a bare temporary root folder.
struct Profile {
    Profile() : f(false) {
        // Each listed driver is set to "none" and each listed switch to "0", so with nothing
        // changed the visible set is "0,2,5,13".
        for (const char* driver : {"mysql_driver", "pg_driver", "mongo_driver", "memcachedriver",
                                   "dnsdriver", "redisdriver"}) {
            Set(driver, "none");
        }
        Set("httpdriver", "Nginx-1.22");
        Set("phpdriver", "PHP-8.2");
        for (const char* flag : {"http_log", "mysql_log", "memcache_log", "ftp"})
            Set(flag, "0");
    }
    void Set(const std::string& key, const std::string& value) {
        f.panel.Settings.SetVar(key, value);
    }
    // Hidden tabs keep their index, so the result has gaps, e.g. "0,2,5,13".
    std::string Visible() {
        std::string out;
        for (const LogTab& tab : LogTabs(f.panel)) {
            if (tab.visible) out += (out.empty() ? "" : ",") + std::to_string(tab.index);
        }
        return out;
    }
    test::PanelFixture f;
};

// The test body itself also runs on Profile's settings, which the later checks change step by
// step.
struct LogTabsTest : ::testing::Test, Profile {};

TEST_F(LogTabsTest, TabSetFollowsTheProfile) {
    // Each case lists only the settings that differ from Profile. "true" turns http_log on just as
    // "1" does, and a combined Apache+Nginx driver shows tabs 1 to 4.
    struct Case {
        std::map<std::string, std::string> settings;
        const char* visible;
    } cases[] = {
        {{}, "0,2,5,13"},
        {{{"http_log", "1"}}, "0,1,2,5,13"},
        {{{"httpdriver", "Apache_2.4"}, {"http_log", "true"}}, "0,3,4,5,13"},
        // A combined build has both servers' logs.
        {{{"httpdriver", "Apache_2.4+Nginx-1.22"}, {"http_log", "1"}}, "0,1,2,3,4,5,13"},
        {{{"mysql_driver", "MariaDB-10.11"}}, "0,2,5,7,13"},
        {{{"mysql_driver", "MariaDB-10.11"}, {"mysql_log", "1"}}, "0,2,5,6,7,13"},
        {{{"pg_driver", "PostgreSQL-15"}, {"mongo_driver", "MongoDB-4"}}, "0,2,5,8,9,13"},
        {{{"memcachedriver", "Memcached-1.6"}}, "0,2,5,13"},
        {{{"memcachedriver", "Memcached-1.6"}, {"memcache_log", "1"}}, "0,2,5,10,13"},
        {{{"dnsdriver", "Bind-9.18"}, {"redisdriver", "Redis-7.0"}}, "0,2,5,13,14,15"},
        // The FTP tab needs the server's configuration besides the switch.
        {{{"ftp", "1"}}, "0,2,5,13"},
    };
    for (const Case& c : cases) {
        // A new Profile for each case keeps one case's settings out of the next.
        Profile fresh;
        for (const auto& [key, value] : c.settings)
            fresh.Set(key, value);
        EXPECT_EQ(fresh.Visible(), c.visible) << testing::PrintToString(c.settings);
    }

    Set("ftp", "1");
    // The ftp switch alone leaves tab 11 hidden (the last case above); with this configuration
    // file present too, it shows.
    f.root.Write("modules/ftp/FileZilla Server.xml", "<x/>");
    f.root.Write("userdata/profiles/Default_cron.txt", "1234567");  // 7 bytes: no jobs
    EXPECT_EQ(Visible(), "0,2,5,11,13");
    // Once the cron file holds a job line, tab 12 shows as well.
    f.root.Write("userdata/profiles/Default_cron.txt", "* * * * * job");
    EXPECT_EQ(Visible(), "0,2,5,11,12,13");
}

// A module that does not come up opens the log viewer on the tab of the log it wrote its reason
// to; a log no tab shows (memcached's without its switch) opens the main log.
TEST_F(LogTabsTest, AModulesLogOpensItsOwnTab) {
    Set("httpdriver", "Apache_2.4+Nginx-1.22");
    Set("mysql_driver", "MariaDB-10.11");
    Set("pg_driver", "PostgreSQL-15");
    Set("dnsdriver", "Bind-9.18");
    Set("redisdriver", "Redis-7.0");
    Set("memcachedriver", "Memcached-1.6");
    // Memcached maps to kMainLogTab because Profile leaves memcache_log at "0", which hides its
    // tab 10.
    const std::pair<Module, int> cases[] = {
        {Module::Nginx, 2},      {Module::Apache, 4},
        {Module::PhpCgi, 5},     {Module::MySql, 7},
        {Module::PostgreSql, 8}, {Module::Dns, 14},
        {Module::Redis, 15},     {Module::Memcached, kMainLogTab},
    };
    for (const auto& [module, tab] : cases) {
        EXPECT_EQ(LogTabOfFile(f.panel, ModuleLogFile(f.panel, module)), tab)
            << ModuleLogFile(f.panel, module);
    }
    // A log file no tab knows also opens the main tab.
    EXPECT_EQ(LogTabOfFile(f.panel, f.root.Path("userdata/logs/unknown.log")), kMainLogTab);
}

TEST_F(LogTabsTest, FilesCaptionsAndWhatClearDeletes) {
    Set("httpdriver", "Apache_2.4+Nginx-1.22");
    Set("mysql_driver", "MariaDB-10.11");
    // The caption of tab 1 is the server's name followed by this text, as the next check shows.
    Set("sv32", " requests");
    const auto tabs = LogTabs(f.panel);
    // All 16 tabs are returned whatever their visibility; only the visible flag differs.
    ASSERT_EQ(tabs.size(), 16u);
    EXPECT_EQ(tabs[1].caption, "Nginx requests");
    EXPECT_EQ(tabs[0].caption, "sv28");  // a text missing from the language shows its key
    // The query log's name is built from the database driver's full name.
    EXPECT_EQ(tabs[6].file, f.root.Path("userdata/logs/MariaDB-10.11_queries.log"));
    EXPECT_EQ(tabs[5].file, f.root.Path("userdata/logs/PHP-8.2_error.log"));
    EXPECT_TRUE(tabs[5].collapseBlankLines);
    EXPECT_EQ(tabs[6].encoding, LogEncoding::UserChoice);
    EXPECT_EQ(tabs[0].encoding, LogEncoding::Utf8);

    const auto logs = [&](const char* name) {
        return f.root.Path(std::string("userdata/logs/") + name);
    };
    // Tab 1 shows two files, each named after the whole combined driver string.
    EXPECT_EQ(LogFilesOfTab(f.panel, 1),
              (std::vector<std::string>{logs("Apache_2.4+Nginx-1.22_queries.log"),
                                        logs("Apache_2.4+Nginx-1.22_http_access.log")}));
    EXPECT_EQ(LogFilesOfTab(f.panel, 3)[1], logs("Apache_2.4+Nginx-1.22_http_accessa.log"));
    EXPECT_EQ(LogFilesOfTab(f.panel, 0), std::vector<std::string>{logs("main.log")});
    // AllLogFiles holds 18 files for this profile, more than the tabs, since tabs 1 and 3 each
    // have at least two.
    EXPECT_EQ(AllLogFiles(f.panel).size(), 18u);
}

// A tail over a file of the test's root folder, all of it indexed unless a step is given.
struct TailTest : ::testing::Test {
    // The default step of 1 MB indexes any test content in one go. maxBytes caps how much of the
    // file's end the tail covers, and choice is the encoding for UserChoice logs.
    LogTail Tail(const std::string& content, LogEncoding encoding = LogEncoding::Utf8,
                 std::uint64_t maxBytes = 65536, bool collapse = false, const char* choice = "",
                 std::uint64_t step = 1 << 20) {
        LogTab tab;
        tab.file = root.Write("some.log", content);
        tab.encoding = encoding;
        tab.collapseBlankLines = collapse;
        LogTail tail(tab, maxBytes, choice, "UTF-8", &ConvertToUtf8);
        // Open indexes the first step from the end; the loop finishes the rest, so callers always
        // get a fully indexed tail.
        tail.Open(step);
        while (!tail.Indexed())
            tail.IndexMore(step);
        return tail;
    }
    // Joins every line with "|"; a tail without lines gives "".
    static std::string Shown(const LogTail& tail) {
        std::string out;
        for (const std::string& line : tail.Lines(0, tail.LineCount()))
            out += (out.empty() ? "" : "|") + line;
        return out;
    }
    // Appends bytes unchanged, as a server would while the log is open in the viewer.
    void Append(const std::string& text) {
        std::ofstream out(root.Path("some.log"), std::ios::binary | std::ios::app);
        out << text;
    }
    test::TempRoot root;
};

TEST_F(TailTest, LinesAsShownWhateverTheIndexSteps) {
    struct Case {
        const char* name;
        std::string content;
        LogEncoding encoding;
        std::uint64_t maxBytes;
        bool collapse;
        const char* choice;
        std::string shown;
    };
    // The little-endian case holds a, CR LF, b, LF after its mark; the big-endian one holds a, LF,
    // LF, b, so its blank line is inner and kept ("a||b").
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("a\0\r\0\n\0b\0\n\0", 10);
    const std::string utf16be = std::string("\xFE\xFF\0a\0\n\0\n\0b", 10);
    // Worked cut: "first line\nsecond\n" is 18 bytes; a 10-byte tail keeps "ne\nsecond\n", so the
    // cut line shows as "ne". In "mark outside the tail" the file is 3 + 8 bytes, and the last 6,
    // "c\ndef\n", begin after the mark.
    const std::vector<Case> cases = {
        {"plain", "one\ntwo\nthree\n", LogEncoding::Utf8, 65536, false, "", "one|two|three"},
        {"no final break", "one\ntwo", LogEncoding::Utf8, 65536, false, "", "one|two"},
        {"tail cut inside a line", "first line\nsecond\n", LogEncoding::Utf8, 10, false, "",
         "ne|second"},
        // The tail starts inside "П" (two bytes): its second byte is dropped.
        {"tail cut inside a character", "x\nПуск\nok\n", LogEncoding::Utf8, 11, false, "",
         "уск|ok"},
        {"log ends inside a character", "ok\nП\xD1", LogEncoding::Utf8, 65536, false, "", "ok|П"},
        {"edges trimmed, inner blank kept", "\n\r\n  a\r\n\nb\n\n\n", LogEncoding::Utf8, 65536,
         false, "", "a||b"},
        {"blank lines collapsed", "\r\n a\r\n\r\n\r\nb\n\nc\n\n", LogEncoding::Utf8, 65536, true,
         "", "a|b|c"},
        {"only blank lines", "\n\n\r\n", LogEncoding::Utf8, 65536, false, "", ""},
        {"empty", "", LogEncoding::Utf8, 65536, false, "", ""},
        // "Привет" in Windows-1251, as a client with that character set writes a query log.
        {"user's code page", "SELECT '\xCF\xF0\xE8\xE2\xE5\xF2'\n", LogEncoding::UserChoice, 65536,
         false, "CP1251", "SELECT 'Привет'"},
        {"user's UTF-8 on other bytes", "'\xCF\xF0'\n", LogEncoding::UserChoice, 65536, false,
         "UTF8", "'\uFFFD\uFFFD'"},
        {"UTF-8 mark", "\xEF\xBB\xBF  Запуск\n", LogEncoding::SystemDefault, 65536, false, "",
         "Запуск"},
        {"UTF-16LE mark", utf16, LogEncoding::SystemDefault, 65536, false, "", "a|b"},
        {"UTF-16BE mark", utf16be, LogEncoding::SystemDefault, 65536, false, "", "a||b"},
        // A tail that does not hold the file's start cannot see a mark.
        {"mark outside the tail",
         "\xEF\xBB\xBF"
         "abc\ndef\n",
         LogEncoding::SystemDefault, 6, false, "", "c|def"},
    };
    for (const Case& c : cases) {
        // Steps of 1, 2, 3 and 7 bytes put index boundaries inside lines, CR LF pairs and
        // multibyte characters; each must give the same lines as one large step.
        for (std::uint64_t step : {1, 2, 3, 7, 1 << 20}) {
            const LogTail tail =
                Tail(c.content, c.encoding, c.maxBytes, c.collapse, c.choice, step);
            EXPECT_EQ(Shown(tail), c.shown) << c.name << ", indexed " << step << " bytes at a time";
        }
    }
    // An encoding the system does not know still shows the plain text.
    EXPECT_EQ(ConvertToUtf8("a\xE9", "NO-SUCH-ENCODING"), "a\uFFFD");
}

TEST_F(TailTest, OpensOnTheEndAndIndexesUpwards) {
    std::string big;
    // Builds a log of just over 1 MB, far larger than the 64 KB tail.
    for (int line = 0; big.size() < 1024 * 1024; ++line)
        big += "line " + std::to_string(line) + "\n";
    LogTab tab;
    tab.file = root.Write("big.log", big);
    tab.encoding = LogEncoding::Utf8;
    LogTail tail(tab, 65536, "", "UTF-8", &ConvertToUtf8);
    // A 100-byte first step leaves most of the tail unindexed, but the lines it holds are already
    // the file's last.
    tail.Open(100);
    ASSERT_FALSE(tail.Indexed());
    const std::size_t first = tail.LineCount();
    EXPECT_GT(first, 0u);
    const std::string last = tail.Lines(first - 1, 1).at(0);
    EXPECT_EQ(big.substr(big.size() - last.size() - 1), last + "\n");
    // More lines appear above, the ones shown keep their text.
    const std::ptrdiff_t added = tail.IndexMore(1000);
    EXPECT_EQ(tail.LineCount(), first + static_cast<std::size_t>(added));
    EXPECT_EQ(tail.Lines(tail.LineCount() - 1, 1).at(0), last);
    while (!tail.Indexed())
        tail.IndexMore(4096);
    // Only the tail: 64 KB of lines, the first of them cut.
    std::string shown;
    for (const std::string& line : tail.Lines(0, tail.LineCount()))
        shown += line + "\n";
    // Every line ends in "\n", so joining the shown lines with "\n" must rebuild exactly the
    // file's last 65536 bytes, the cut first line included.
    EXPECT_EQ(shown, big.substr(big.size() - 65536));

    // A line longer than a screen could hold shows its start.
    const LogTail wide = Tail("a\n" + std::string(LogTail::kMaxLineBytes * 2, 'x') + "\nb\n",
                              LogEncoding::Utf8, 1 << 20);
    EXPECT_EQ(wide.Lines(1, 1).at(0), std::string(LogTail::kMaxLineBytes, 'x'));
    EXPECT_EQ(wide.LongestLine(), LogTail::kMaxLineBytes * 2);
}

TEST_F(TailTest, GrowthAddsWholeLinesOrAsksForAReload) {
    // At open, "half" shows although no break ends it; the text appended later must complete that
    // same line rather than add a new one.
    LogTail tail = Tail("first\nhalf", LogEncoding::Utf8, 100);
    EXPECT_EQ(Shown(tail), "first|half");
    Append(" done\nsecond\nthi");  // a line still being written is not taken in yet
    EXPECT_EQ(tail.Grow(), LogTail::Growth::Appended);
    EXPECT_EQ(Shown(tail), "first|half done|second");
    // No new complete line since the last call gives None.
    EXPECT_EQ(tail.Grow(), LogTail::Growth::None);
    // "third" is taken in, but the blank lines after it are held back, as blank lines at the end
    // are not shown.
    Append("rd\n\n\n");
    EXPECT_EQ(tail.Grow(), LogTail::Growth::Appended);
    EXPECT_EQ(Shown(tail), "first|half done|second|third");
    Append("fourth\n");  // the blank lines that waited come before it
    tail.Grow();
    EXPECT_EQ(Shown(tail), "first|half done|second|third|||fourth");

    // The new line alone exceeds the 100-byte tail, so Grow asks for a reload rather than
    // appending.
    Append(std::string(101, 'x') + "\n");
    EXPECT_EQ(tail.Grow(), LogTail::Growth::Reload);  // past the tail's length

    LogTail replaced = Tail("old line\n");
    root.Write("some.log", "a new log, longer than the old one\n");
    // A rewritten longer file and an emptied file both give Reload, not Appended.
    EXPECT_EQ(replaced.Grow(), LogTail::Growth::Reload);
    LogTail cleared = Tail("old line\n");
    root.Write("some.log", "");
    EXPECT_EQ(cleared.Grow(), LogTail::Growth::Reload);

    // Nothing was being written when an empty log was opened: its first line is new too.
    LogTail empty = Tail("");
    Append("first\nsecond\n");
    EXPECT_EQ(empty.Grow(), LogTail::Growth::Appended);
    EXPECT_EQ(Shown(empty), "first|second");

    // With blank lines collapsed, CR LF blank lines that arrive through Grow are dropped as they
    // are on open.
    LogTail php = Tail("a\n", LogEncoding::Utf8, 65536, true);
    Append("\r\n\r\nb\r\n");
    php.Grow();
    EXPECT_EQ(Shown(php), "a|b");
}

TEST_F(LogTabsTest, TailLengthFromTheSetting) {
    Set("logreadsize", "2");
    // The setting counts kilobytes: "2" gives 2 × 1024 = 2048 bytes; a value that is not a number
    // gives 65536.
    EXPECT_EQ(LogTailBytes(f.panel), 2048u);
    Set("logreadsize", "many");
    EXPECT_EQ(LogTailBytes(f.panel), 65536u);
}

TEST(LogText, MailLines) {
    // The result is the seventh space-separated field: here the six before it are the two time
    // fields, "mail", "from", the sender and "to". A line of six fields, or a single word, gives
    // "".
    EXPECT_EQ(MailFileOfLine("2026-12-13 17:00:00 mail from a@b to 1.eml c@d"), "1.eml");
    EXPECT_EQ(MailFileOfLine("1 2 3 4 5 6 msg.eml"), "msg.eml");
    EXPECT_EQ(MailFileOfLine("1 2 3 4 5 6"), "");
    EXPECT_EQ(MailFileOfLine("1234567"), "");
}

TEST_F(LogTabsTest, CaughtMailsAreTheEmlFilesOldestFirst) {
    EXPECT_TRUE(CaughtMails(f.panel).empty());
    // Only files ending in .eml, in any case, count; notes.txt is left out.
    f.root.Write("userdata/temp/email/b.eml", "x");
    f.root.Write("userdata/temp/email/a.EML", "x");
    f.root.Write("userdata/temp/email/notes.txt", "x");
    // Setting b.eml an hour back makes the oldest-first order certain, whatever the clock gap
    // between the two writes.
    std::filesystem::last_write_time(
        f.root.Path("userdata/temp/email/b.eml"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(CaughtMails(f.panel), (std::vector<std::string>{"b.eml", "a.EML"}));
}

}  // namespace
}  // namespace vantorel
