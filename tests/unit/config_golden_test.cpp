// Every file the configuration writers make from the shipped templates, for one fixed profile
// and set of domains, compared byte for byte with tests/golden/configs/ (the root folder's path
// written as @ROOT@). VANTOREL_UPDATE_GOLDEN=1 rewrites the expected files instead.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "core/config/database_config.h"
#include "core/config/php_config.h"
#include "core/config/tool_config.h"
#include "core/settings/text.h"
#include "support/config_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Paths, relative to the temporary root, that the writers below must produce. Each file is
// compared with the file at the same path under tests/golden/configs/. The five zone files here
// are also the exact count expected in the zones folder at the end.
const char* const kGenerated[] = {
    "userdata/PostgreSQL-15/postgresql.conf",
    "userdata/PostgreSQL-15/pg_hba.conf",
    "modules/database/MariaDB-10.11/my.ini",
    "userdata/Bind-9.18/dns.conf",
    "userdata/Bind-9.18/zones/dotless.localdomain_zone.conf",
    "userdata/Bind-9.18/zones/dotless_zone.conf",
    "userdata/Bind-9.18/zones/shop.test_zone.conf",
    "userdata/Bind-9.18/zones/site.test_zone.conf",
    "userdata/Bind-9.18/zones/shop.site.test_zone.conf",
    "modules/sendmail/sendmail.ini",
    "modules/php/PHP-8.2/php.ini",
    "modules/redis/Redis-7.0/redis.conf",
    "modules/cron/cron.tab",
    "modules/ftp/FileZilla Server.xml",
    "modules/ftp/proftpd.conf",
    "modules/ftp/ftpd.passwd",
    "modules/ftp/ftpd.group",
    "modules/system/html/vantorel/phppgadmin/conf/config.inc.php",
    "modules/system/html/vantorel/phpredisadmin/includes/config.inc.php",
    "modules/system/html/vantorel/phpmyadmin/config.inc.php",
    "modules/cron/cron.ini",
    "modules/system/html/vantorel/pmcadmin/Config/Memcache.php",
};

// Sets one fixed profile, host list, clock time and set of side files, runs every writer once, and
// then checks each listed output against its golden copy.
TEST(ConfigGoldenTest, ShippedTemplatesGiveTheExpectedFiles) {
    test::ConfigFixture f;
    // A fixed local time keeps any date the templates print the same on every run. tm_isdst -1
    // lets mktime choose daylight saving itself.
    std::tm when{};
    when.tm_year = 124;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 15;
    when.tm_min = 30;
    when.tm_isdst = -1;
    f.clock.now = std::chrono::system_clock::from_time_t(std::mktime(&when));
    // Each pair goes into the fixture's settings before any writer runs.
    for (auto [key, value] : {std::pair{"ip", "*"},
                              {"pg_driver", "PostgreSQL-15"},
                              {"mysql_driver", "MariaDB-10.11"},
                              {"dnsdriver", "Bind-9.18"},
                              {"redisdriver", "Redis-7.0"},
                              {"memcachedriver", "Memcached-1.6"},
                              {"ftp", "1"},
                              {"allow", "1"},
                              {"mysql_log", "0"}}) {
        f.Set(key, value);
    }
    // Two hosts share the second-level name shop.test, site.test gets its own document root, and
    // "dotless" has no dot at all. Each of these leads to its own zone file in kGenerated.
    f.AddHost("a.shop.test");
    f.AddHost("b.shop.test");
    f.AddHost("site.test", "site.test/public_html");
    f.AddHost("dotless");
    // shop.site.test and the wildcard *.site.test both point at site.test. Only shop.site.test
    // appears among the zone files in kGenerated.
    f.AddAlias("shop.site.test", "site.test");
    f.AddAlias("*.site.test", "site.test");
    fs::create_directories(f.root.Path("userdata/PostgreSQL-15"));
    const std::string tools = "modules/system/html/vantorel/";
    // Each of these paths gets an empty file. The test never reads their content back.
    for (const std::string& marker :
         {tools + "phppgadmin/dbexport.php", tools + "phpredisadmin/index.php",
          tools + "phpmyadmin/db_create.php", tools + "pmcadmin/index.php",
          std::string("modules/memcached/Memcached-1.6/memcached"),
          std::string("modules/cron/cron"), std::string("modules/ftp/ftp")}) {
        f.root.Write(marker, "");
    }
    // One cron line of two ';'-separated fields: the schedule, and the command with its inner
    // quotes doubled and a %progdir% placeholder.
    f.root.Write("userdata/profiles/Default_cron.txt",
                 "\"*/10 * * * *\";\"\"\"%progdir%/modules/php/PHP-8.2/php\"\" -f x.php\"\n");
    // Two FTP user lines with ';'-separated fields, whose folders use the %progdir% and %sitedir%
    // placeholders.
    f.root.Write("userdata/profiles/Default_ftpusers.txt",
                 ":;web;secret;rw;%progdir%/domains\n:;guest;-;ro;%sitedir%/site.test\n");

    WriteDatabaseConfig(f.panel);
    WriteSendmailConfig(f.panel);
    WritePhpConfig(f.panel);
    WriteRedisConfig(f.panel);
    WriteCronTable(f.panel);
    WriteFtpConfig(f.panel);
    WriteWebToolConfigs(f.panel);

    // VANTOREL_SOURCE_DIR comes from the build, so the expected files are read from the source
    // tree, not from the temporary root.
    const std::string golden = std::string(VANTOREL_SOURCE_DIR) + "/tests/golden/configs/";
    // Only the variable's presence is checked, so any value, even "0" or empty, turns on update
    // mode.
    const bool update = std::getenv("VANTOREL_UPDATE_GOLDEN") != nullptr;
    for (const char* relative : kGenerated) {
        // ASSERT stops the whole test at the first file a writer did not create.
        ASSERT_TRUE(f.Exists(relative)) << relative;
        // The FTP server's user files cannot hold a folder on a Windows drive (its ':'), and that
        // server is Linux's: the users are left out there.
        if (f.root.Dir().find(':') != std::string::npos &&
            std::string_view(relative).starts_with("modules/ftp/ftpd.")) {
            continue;
        }
        // The temporary root's path becomes @ROOT@, so the golden files do not depend on where the
        // root was made.
        const std::string actual = ReplaceAll(f.root.Read(relative), f.root.Dir(), "@ROOT@");
        if (update) {
            fs::create_directories(fs::path(golden + relative).parent_path());
            // Binary mode writes the text byte for byte, with no line-ending translation on
            // Windows.
            std::ofstream(golden + relative, std::ios::binary) << actual;
            // Update mode writes only; nothing is compared on that run.
            continue;
        }
        EXPECT_EQ(actual, test::ReadFile(golden + relative)) << relative;
    }
    // Counts every entry in the zones folder, so an extra zone file fails the test as surely as a
    // missing one.
    std::size_t zones = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(f.root.Path("userdata/Bind-9.18/zones"))) {
        ++zones;
    }
    EXPECT_EQ(zones, 5u);
}

}  // namespace
}  // namespace vantorel
