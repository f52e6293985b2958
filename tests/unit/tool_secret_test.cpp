/*
 * Tests the two secret files. One is phpMyAdmin's blowfish key, which WriteWebToolConfigs makes;
 * the other is the database password, which KeepDatabasePassword makes. Both hold hex text in
 * files only the owner can read and write. A file with valid content is reused, and any other
 * content is replaced.
 */
#include "core/config/tool_secret.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "core/config/tool_config.h"
#include "support/config_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

const std::string kTools = "modules/system/html/vantorel/";

// phpMyAdmin's configuration with MariaDB chosen and the tool in place, as a start writes it.
std::string WriteTools(test::ConfigFixture& f) {
    f.Set("mysql_driver", "MariaDB-10.11");
    f.root.Write(kTools + "phpmyadmin/db_create.php", "");
    WriteWebToolConfigs(f.panel);
    // Returns the whole key file, so tests can compare it across runs and root folders.
    return f.root.Read("userdata/phpmyadmin.secret");
}

TEST(PhpMyAdminSecretTest, IsMadeOncePerRootFolderForTheOwnerOnlyAndNeverLogged) {
    test::ConfigFixture f;
    const std::string key = WriteTools(f);
    // The 64 hex characters decode to 32 bytes through hex2bin. The config reads the file at run
    // time, so the key itself never appears in it or in the log.
    EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}\n"))) << key;
    EXPECT_EQ(fs::status(PhpMyAdminSecretFile(f.panel)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    const std::string config = f.root.Read(kTools + "phpmyadmin/config.inc.php");
    EXPECT_NE(config.find("$cfg['blowfish_secret'] = (string) @hex2bin(trim((string) "
                          "@file_get_contents('" +
                          PhpMyAdminSecretFile(f.panel) + "')));"),
              std::string::npos)
        << config;
    EXPECT_EQ(f.Log().find(key.substr(0, 64)), std::string::npos);

    // Later starts keep it, so logins outlive a restart.
    EXPECT_EQ(WriteTools(f), key);

    // Another root folder has a key of its own.
    test::ConfigFixture other;
    EXPECT_NE(WriteTools(other), key);
}

TEST(PhpMyAdminSecretTest, AFileWithoutAValidKeyIsReplaced) {
    for (const std::string& damaged : {std::string(), std::string("short\n"),
                                       std::string(64, 'g') + "\n", std::string(66, 'a')}) {
        test::ConfigFixture f;
        f.root.Write("userdata/phpmyadmin.secret", damaged);
        const std::string key = WriteTools(f);
        EXPECT_TRUE(std::regex_match(key, std::regex("[0-9a-f]{64}\n"))) << damaged;
    }
    // A key in upper case or without its line end is a key all the same.
    test::ConfigFixture f;
    const std::string upper = std::string(64, 'A');
    f.root.Write("userdata/phpmyadmin.secret", upper);
    // A 64-character upper-case key without its line break is kept unchanged.
    EXPECT_EQ(WriteTools(f), upper);
}

TEST(DatabasePasswordTest, IsMadeOnceForTheOwnerOnlyAndOneNotMadeByThePanelIsReplaced) {
    test::ConfigFixture f;
    // Before the first Keep there is no file, so DatabasePassword gives nullopt.
    EXPECT_EQ(DatabasePassword(f.panel), std::nullopt);
    const std::string password = KeepDatabasePassword(f.panel);
    // The password is 32 hex characters, stored with a line break and read back the same on later
    // calls.
    EXPECT_TRUE(std::regex_match(password, std::regex("[0-9a-f]{32}"))) << password;
    EXPECT_EQ(f.root.Read("userdata/database.secret"), password + "\n");
    EXPECT_EQ(fs::status(DatabasePasswordFile(f.panel)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(KeepDatabasePassword(f.panel), password);
    EXPECT_EQ(DatabasePassword(f.panel), password);

    f.root.Write("userdata/database.secret", "secret\n");
    // Content that is not 32 hex characters counts as none, and the next Keep writes a new
    // password.
    EXPECT_EQ(DatabasePassword(f.panel), std::nullopt);
    const std::string replaced = KeepDatabasePassword(f.panel);
    EXPECT_TRUE(std::regex_match(replaced, std::regex("[0-9a-f]{32}"))) << replaced;
}

}  // namespace
}  // namespace vantorel
