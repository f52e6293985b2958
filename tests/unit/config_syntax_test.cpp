/*
 * Tests the check that stops a configuration value from being read as syntax. MeaningfulPart
 * returns the first piece of a value that a given ConfigSyntax would treat as its own syntax, or
 * nullopt if there is none. SyntaxOfFile picks that language from a file's path. AutoReplaceFile
 * and WriteHttpConfig throw SettingsError instead of writing such a value. The fixture class sets
 * the language and a PHP driver before each of its tests.
 */
#include "core/settings/config_syntax.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/http_config.h"
#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/variables.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

TEST(ConfigSyntaxTest, EachLanguageRefusesWhatItReadsAsSyntax) {
    const struct Case {
        ConfigSyntax syntax;
        std::vector<std::string> refused;  // each value's first meaningful part is itself
        std::string accepted;
    } cases[] = {
        {ConfigSyntax::Nginx, {"\"", "'", "\\", "$", ";", "{", "}"}, "/a b#c%d(e)&f~g!"},
        {ConfigSyntax::Apache, {"\"", "\\", "${"}, "/a b'c$d;{e}#%f"},
        {ConfigSyntax::PhpIni, {"\"", "\\", "${"}, "/a b'c$d;{e}#%f"},
        {ConfigSyntax::MariaDb, {"\"", "\\", "#"}, "/a b'c$d;{e}%f"},
        {ConfigSyntax::PostgreSql, {"'", "\"", "\\"}, "/a b$c;{d}#%e"},
        {ConfigSyntax::Bind, {"\"", "\\", ";", "{", "}"}, "/a b'c$d#%e"},
        {ConfigSyntax::ProFtpd, {"\"", "\\", "%{"}, "/a b'c$d;{e}#%f"},
        {ConfigSyntax::Any, {"\"", "'", "\\", "$", ";", "{", "}", "#"}, "/a b%c(d)&e~f!g+h"},
    };
    // Each accepted string mixes characters that the language leaves alone, so nothing is returned
    // for it.
    for (const Case& c : cases) {
        EXPECT_EQ(MeaningfulPart(c.syntax, c.accepted), std::nullopt) << c.accepted;
        for (const std::string& part : c.refused) {
            // The piece sits between "/web/x" and "y", and the exact piece comes back, for example
            // the whole two-character "${" for Apache rather than just "$".
            EXPECT_EQ(MeaningfulPart(c.syntax, "/web/x" + part + "y"), part)
                << static_cast<int>(c.syntax) << " " << part;
        }
        // A line break and a tab are refused in every checked language. They are reported by a
        // description, not by the character itself.
        EXPECT_EQ(MeaningfulPart(c.syntax, "/web/a\nb"), "a line break");
        EXPECT_EQ(MeaningfulPart(c.syntax, "/web/a\tb"), "a control character");
    }
    // ConfigSyntax::None checks nothing, even a quote followed by a line break.
    EXPECT_EQ(MeaningfulPart(ConfigSyntax::None, "a\"b\nc"), std::nullopt);
    // A Windows path keeps its separators.
    EXPECT_EQ(MeaningfulPart(ConfigSyntax::Nginx, "c:\\web\\x", '\\'), std::nullopt);
    // With '\\' given as the path separator, backslashes pass, but a '$' in the same path is still
    // reported.
    EXPECT_EQ(MeaningfulPart(ConfigSyntax::Nginx, "c:\\web\\x$", '\\'), "$");
}

TEST(ConfigSyntaxTest, FilesAreToldByName) {
    // Matching ignores case (HTTPD.CONF) and uses the file's name and folder. A file of no checked
    // language, such as redis.conf, gives None.
    const std::pair<const char*, ConfigSyntax> cases[] = {
        {"/r/modules/http/Nginx-1.22/conf/nginx.conf", ConfigSyntax::Nginx},
        {"/r/modules/http/Apache_2.4/conf/HTTPD.CONF", ConfigSyntax::Apache},
        {"/r/modules/php/PHP-8.2/php.ini", ConfigSyntax::PhpIni},
        {"/r/modules/database/MariaDB-10.11/my.ini", ConfigSyntax::MariaDb},
        {"/r/userdata/PostgreSQL-15/pg_hba.conf", ConfigSyntax::PostgreSql},
        {"/r/userdata/Bind-9.18/dns.conf", ConfigSyntax::Bind},
        {"/r/userdata/Bind-9.18/zones/shop.test_zone.conf", ConfigSyntax::Bind},
        {"/r/modules/ftp/proftpd.conf", ConfigSyntax::ProFtpd},
        {"/r/modules/redis/Redis-7.0/redis.conf", ConfigSyntax::None},
    };
    for (const auto& [path, syntax] : cases)
        EXPECT_EQ(SyntaxOfFile(path), syntax) << path;
}

class GuardedSubstitutionTest : public ::testing::Test {
  protected:
    // ChangeLang runs first, then the PHP driver is set, before each test body.
    void SetUp() override {
        ChangeLang(f.panel);
        f.panel.Settings.SetVar("phpdriver", "PHP-8.2");
    }
    test::PanelFixture f;
};

// A value that would rewrite the file refuses it, names what and where, and leaves the old file;
// the language's own pieces (`%catlog%` is BIND syntax) pass.
TEST_F(GuardedSubstitutionTest, AValueTheFileWouldReadAsSyntaxRefusesTheFile) {
    const std::string tpl =
        f.root.Write("userdata/config/t.conf", "collation-server = %mysqlcharset%\n%catlog%\n");
    const std::string target = f.root.Write("modules/database/MariaDB-10.11/my.ini", "old\n");
    f.panel.Settings.SetVar("mysqlcharset", "utf8mb4_general_ci");
    // The first write uses a harmless value, so the target now holds that value instead of "old".
    AutoReplaceFile(f.panel, tpl, target, "", true);
    // For a MariaDb file, '#' is the first refused piece, found before the line break that follows
    // it.
    f.panel.Settings.SetVar("mysqlcharset", "utf8 #\ninit-file=/tmp/x");
    try {
        AutoReplaceFile(f.panel, tpl, target, "", true);
        FAIL() << "accepted";
    } catch (const SettingsError& error) {
        const std::string text = error.what();
        // The message must name the placeholder, the refused piece in quotes, and the target
        // file's path.
        EXPECT_NE(text.find("%mysqlcharset%"), std::string::npos) << text;
        EXPECT_NE(text.find("'#'"), std::string::npos) << text;
        EXPECT_NE(text.find(target), std::string::npos) << text;
    }
    // The refused write left the previous file untouched, so it still holds the first call's
    // value.
    EXPECT_NE(f.root.Read("modules/database/MariaDB-10.11/my.ini").find("utf8mb4_general_ci"),
              std::string::npos);
    // A file of no checked language takes the value as it is.
    AutoReplaceFile(f.panel, tpl, f.root.Path("userdata/notes.txt"), "", true);
}

// Nginx refuses '$' and ';' but accepts a space and '#'. Apache accepts '$', ';' and braces on
// their own but refuses "${" and a double quote.
TEST_F(GuardedSubstitutionTest, TheHttpServersRefuseWhatTheirLanguageReadsAsSyntax) {
    const struct Case {
        const char* driver;
        const char* webDir;
        bool refused;
    } cases[] = {
        {"Nginx-1.22", "/srv/do$mains", true},      {"Nginx-1.22", "/srv/do;mains", true},
        {"Nginx-1.22", "/srv/my domains#1", false}, {"Apache_2.4", "/srv/do$mains;{x}", false},
        {"Apache_2.4", "/srv/do${HOME}", true},     {"Apache_2.4", "/srv/do\"mains", true},
    };
    for (const Case& c : cases) {
        f.panel.Settings.SetVar("httpdriver", c.driver);
        // The driver's module folder is created before its config is written.
        fs::create_directories(f.root.Path(std::string("modules/http/") + c.driver));
        // The server template puts %realsitedir% inside double quotes, and each case expects the
        // outcome to follow from its WebDir.
        f.root.Write(std::string("userdata/config/") + c.driver + "_server.conf",
                     "root \"%realsitedir%\";\n");
        f.root.Write(std::string("userdata/config/") + c.driver + "_vhost.conf", "\n");
        f.panel.WebDir = c.webDir;
        if (c.refused) {
            EXPECT_THROW(WriteHttpConfig(f.panel), SettingsError) << c.driver << " " << c.webDir;
        } else {
            EXPECT_NO_THROW(WriteHttpConfig(f.panel)) << c.driver << " " << c.webDir;
        }
    }
}

}  // namespace
}  // namespace vantorel
