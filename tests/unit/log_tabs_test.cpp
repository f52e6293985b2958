#include "core/tray/log_tabs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/text_codec.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

// A panel with every optional module off, on a bare temporary root folder.
struct Profile {
    Profile() : f(false) {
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
    std::string Visible() {
        std::string out;
        for (const LogTab& tab : LogTabs(f.panel)) {
            if (tab.visible) out += (out.empty() ? "" : ",") + std::to_string(tab.index);
        }
        return out;
    }
    test::PanelFixture f;
};

struct LogTabsTest : ::testing::Test, Profile {};

TEST_F(LogTabsTest, TabSetFollowsTheProfile) {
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
        Profile fresh;
        for (const auto& [key, value] : c.settings)
            fresh.Set(key, value);
        EXPECT_EQ(fresh.Visible(), c.visible) << testing::PrintToString(c.settings);
    }

    Set("ftp", "1");
    f.root.Write("modules/ftp/FileZilla Server.xml", "<x/>");
    f.root.Write("userdata/profiles/Default_cron.txt", "1234567");  // 7 bytes: no jobs
    EXPECT_EQ(Visible(), "0,2,5,11,13");
    f.root.Write("userdata/profiles/Default_cron.txt", "* * * * * job");
    EXPECT_EQ(Visible(), "0,2,5,11,12,13");
}

TEST_F(LogTabsTest, FilesCaptionsAndWhatClearDeletes) {
    Set("httpdriver", "Apache_2.4+Nginx-1.22");
    Set("mysql_driver", "MariaDB-10.11");
    Set("sv32", " requests");
    const auto tabs = LogTabs(f.panel);
    ASSERT_EQ(tabs.size(), 16u);
    EXPECT_EQ(tabs[1].caption, "Nginx requests");
    EXPECT_EQ(tabs[0].caption, "sv28");  // a text missing from the language shows its key
    EXPECT_EQ(tabs[6].file, f.root.Path("userdata/logs/MariaDB-10.11_queries.log"));
    EXPECT_EQ(tabs[5].file, f.root.Path("userdata/logs/PHP-8.2_error.log"));
    EXPECT_TRUE(tabs[5].collapseBlankLines);
    EXPECT_EQ(tabs[6].encoding, LogEncoding::UserChoice);
    EXPECT_EQ(tabs[0].encoding, LogEncoding::Utf8);

    const auto logs = [&](const char* name) {
        return f.root.Path(std::string("userdata/logs/") + name);
    };
    EXPECT_EQ(LogFilesOfTab(f.panel, 1),
              (std::vector<std::string>{logs("Apache_2.4+Nginx-1.22_queries.log"),
                                        logs("Apache_2.4+Nginx-1.22_http_access.log")}));
    EXPECT_EQ(LogFilesOfTab(f.panel, 3)[1], logs("Apache_2.4+Nginx-1.22_http_accessa.log"));
    EXPECT_EQ(LogFilesOfTab(f.panel, 0), std::vector<std::string>{logs("main.log")});
    EXPECT_EQ(AllLogFiles(f.panel).size(), 18u);
}

TEST_F(LogTabsTest, OnlyTheTailIsRead) {
    std::string big;
    for (int line = 0; big.size() < 1024 * 1024; ++line)
        big += "line " + std::to_string(line) + "\n";
    const std::string path = f.root.Write("userdata/logs/main.log", big);
    Set("logreadsize", "64");
    std::uint64_t size = 0;
    const std::string tail = ReadLogTail(path, LogTailBytes(f.panel), &size);
    EXPECT_EQ(size, big.size());
    EXPECT_EQ(tail, big.substr(big.size() - 65536));

    EXPECT_EQ(ReadLogTail(f.root.Write("short.log", "short\n"), 65536, &size), "short\n");
    EXPECT_EQ(ReadLogTail(f.root.Path("missing.log"), 65536, &size), "");
    EXPECT_EQ(size, 0u);

    Set("logreadsize", "many");
    EXPECT_EQ(LogTailBytes(f.panel), 65536u);
}

TEST(LogText, EncodingsAndCuts) {
    const std::string system = "UTF-8";
    const auto decode = [&](std::string_view bytes, LogEncoding encoding, const char* choice,
                            bool cut) {
        return DecodeLog(bytes, encoding, choice, system, cut, &ConvertToUtf8);
    };
    // "Привет" in Windows-1251, as a client with that character set writes a query log.
    const std::string cp1251 = "SELECT '\xCF\xF0\xE8\xE2\xE5\xF2'";
    EXPECT_EQ(decode(cp1251, LogEncoding::UserChoice, "CP1251", false), "SELECT 'Привет'");
    EXPECT_EQ(decode(cp1251, LogEncoding::UserChoice, "UTF8", false),
              "SELECT '\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD'");
    // A tail that starts inside a character and a log that ends inside one.
    const std::string word = "Пуск";
    EXPECT_EQ(decode(word.substr(1), LogEncoding::Utf8, "", true), "уск");
    EXPECT_EQ(decode(word.substr(0, word.size() - 1), LogEncoding::Utf8, "", false), "Пус");
    // Byte-order marks decide for the system default.
    EXPECT_EQ(decode("\xEF\xBB\xBFok", LogEncoding::SystemDefault, "", false), "ok");
    EXPECT_EQ(decode(std::string("\xFF\xFEo\0k\0", 6), LogEncoding::SystemDefault, "", false),
              "ok");
    EXPECT_EQ(ConvertToUtf8("a\xE9", "NO-SUCH-ENCODING"), "a\uFFFD");
}

TEST(LogText, BlankLinesTrimAndMailLines) {
    EXPECT_EQ(FinishLogText("\r\n a\r\n\r\n\r\nb\n\nc\n\n", true), "a\r\nb\nc");
    EXPECT_EQ(FinishLogText("\n a\n\nb \n", false), "a\n\nb");

    EXPECT_EQ(MailFileOfLine("2026-12-13 17:00:00 mail from a@b to 1.eml c@d"), "1.eml");
    EXPECT_EQ(MailFileOfLine("1 2 3 4 5 6 msg.eml"), "msg.eml");
    EXPECT_EQ(MailFileOfLine("1 2 3 4 5 6"), "");
    EXPECT_EQ(MailFileOfLine("1234567"), "");
}

TEST_F(LogTabsTest, CaughtMailsAreTheEmlFilesOldestFirst) {
    EXPECT_TRUE(CaughtMails(f.panel).empty());
    f.root.Write("userdata/temp/email/b.eml", "x");
    f.root.Write("userdata/temp/email/a.EML", "x");
    f.root.Write("userdata/temp/email/notes.txt", "x");
    std::filesystem::last_write_time(
        f.root.Path("userdata/temp/email/b.eml"),
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    EXPECT_EQ(CaughtMails(f.panel), (std::vector<std::string>{"b.eml", "a.EML"}));
}

}  // namespace
}  // namespace vantorel
