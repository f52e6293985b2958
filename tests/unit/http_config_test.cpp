/*
 * Exercises WriteHttpConfig, which turns server and virtual-host templates into the configuration
 * files of the web-server build named by the httpdriver setting. It also covers HttpLayoutOf and
 * the helpers that build conf and log paths. Each test selects a build through UseDriver, which
 * also makes the build's module folder, and often writes probe templates that print every
 * placeholder on one "|"-joined line. It then runs WriteHttpConfig and reads the output back
 * through Conf. Settings changed with Set stay for the rest of a test, so loops set every key they
 * depend on for each case.
 */
#include "core/config/http_config.h"
#include "core/modules/module_table.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/http_sites.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

class HttpConfigTest : public ::testing::Test {
  protected:
    // Runs before each test, so every test starts with the language ChangeLang selects and
    // phpdriver set to PHP-8.2; tests change further keys only through Set.
    void SetUp() override {
        ChangeLang(f.panel);
        Set("phpdriver", "PHP-8.2");
    }
    void Set(const std::string& key, const std::string& value) {
        f.panel.Settings.SetVar(key, value);
    }
    // Chooses the build and makes its folder, as assembling the modules would.
    void UseDriver(const std::string& driver) {
        Set("httpdriver", driver);
        // create_directories does nothing when the folder already exists, so selecting the same
        // build again inside a loop is harmless.
        fs::create_directories(f.root.Path("modules/http/" + driver));
    }
    // Reads a generated file from the build's conf folder, where the tests expect WriteHttpConfig
    // to write; the build name must match the one given to UseDriver.
    std::string Conf(const std::string& driver, const std::string& name) {
        return f.root.Read("modules/http/" + driver + "/conf/" + name);
    }
    // Small templates that show every placeholder of a layout on one line.
    void WriteProbeTemplates(const std::string& driver) {
        // One line joins the server placeholders with "|" so a single expected string checks them
        // all; %unknown%, %host% and the bare "100%" must come through unchanged, as the expected
        // lines in the tests show, while %STREAMS% stands on a line of its own.
        const std::string server =
            "  %STREAMS%\n%HttpCharset%|%ips%|%logstring%|%ip%|%log%|"
            "%unknown%|%host%|100%\n";
        const std::string vhost = "\t%ips%|%host%|%hostdir%|%aliases%|%ip%|%log%|%logstring%\n";
        // The same text goes under all three server suffixes and all three vhost suffixes, so the
        // output looks alike whichever variant the generator reads for a layout.
        for (const char* suffix : {"_server.conf", "_servera.conf", "_servern.conf"}) {
            f.root.Write("userdata/config/" + driver + suffix, server);
        }
        for (const char* suffix : {"_vhost.conf", "_vhosta.conf", "_vhostn.conf"}) {
            f.root.Write("userdata/config/" + driver + suffix, vhost);
        }
    }
    // Splits at each '\n' and drops the break: "a\nb\n" gives {"a","b"} with start ending at 4,
    // the text's size; "a\nb" gives only {"a"}, and the expectation below fails because the
    // unterminated last line would be lost.
    std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(text.substr(start, end - start));
        }
        EXPECT_EQ(start, text.size()) << "the last line ends with a line break";
        return lines;
    }
    test::PanelFixture f;
};

// The shipped templates with the tricky domains, compared byte for byte with the expected files.
// VANTOREL_UPDATE_GOLDEN=1 rewrites the expected files after a deliberate template change.
TEST_F(HttpConfigTest, ShippedTemplatesMatchTheGoldenFiles) {
    // layout names the subfolder of the stored files, driver the build to select, and files the
    // outputs in the order WriteHttpConfig must return them.
    struct Case {
        std::string layout, driver;
        std::vector<std::string> files;
    } cases[] = {
        {"nginx", test::kNginxBuild, {"nginx.conf"}},
        {"apache", test::kApacheBuild, {"httpd.conf"}},
        {"apache-nginx", test::kBothBuild, {"httpd.conf", "nginx.conf"}},
    };
    test::AddTrickySites(f.panel);
    // Only the variable's presence counts: any value, even an empty one, turns on rewriting.
    const bool update = std::getenv("VANTOREL_UPDATE_GOLDEN") != nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        UseDriver(c.driver);
        std::vector<std::string> expectedPaths;
        for (const std::string& name : c.files) {
            expectedPaths.push_back(f.root.Path("modules/http/" + c.driver + "/conf/" + name));
        }
        // WriteHttpConfig returns the full paths of the files it wrote; the combined layout writes
        // both httpd.conf and nginx.conf.
        EXPECT_EQ(WriteHttpConfig(f.panel), expectedPaths);
        for (const std::string& name : c.files) {
            // The root folder's absolute path differs from run to run, so it is replaced by @ROOT@
            // before the comparison.
            const std::string actual = ReplaceAll(Conf(c.driver, name), f.root.Dir(), "@ROOT@");
            const std::string golden =
                std::string(VANTOREL_SOURCE_DIR) + "/tests/golden/http/" + c.layout + "/" + name;
            // In update mode the file is rewritten and then read back, so the comparison that
            // follows cannot fail; only a run without the variable checks anything.
            if (update) {
                fs::create_directories(fs::path(golden).parent_path());
                std::ofstream(golden, std::ios::binary) << actual;
            }
            std::ifstream in(golden, std::ios::binary);
            ASSERT_TRUE(in) << golden << " is missing";
            // Reads the whole file byte for byte, line breaks included; the empty braces are the
            // end iterator.
            std::string expected((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(actual, expected) << name << " differs from " << golden;
        }
    }
}

TEST_F(HttpConfigTest, ServerPlaceholdersFollowTheLayoutAndSettings) {
    const std::string root = f.root.Dir();
    // Columns of expected follow the probe server line: charset, ips, logstring, ip, log, then the
    // three pass-through tokens; "notset" leaves the charset empty, log "1" gives an empty log
    // column and "0" gives "#", and httpd.conf keeps %logstring% as written.
    struct Case {
        std::string driver, file, ip, charset, log, expected;
    } cases[] = {
        {"Probe-Nginx", "nginx.conf", "127.0.0.1", "utf-8", "1",
         "charset utf-8;|127.0.0.1|access_log \"" + root +
             "/userdata/logs/Probe-Nginx_queries.log\" main;|127.0.0.1||%unknown%|%host%|100%"},
        {"Probe-Nginx", "nginx.conf", "*", "notset", "0",
         "|127.0.0.1|access_log off;|*|#|%unknown%|%host%|100%"},
        {"Probe-Apache", "httpd.conf", "*", "windows-1251", "1",
         "AddDefaultCharset windows-1251|127.0.0.1|%logstring%|*||%unknown%|%host%|100%"},
        // Behind Nginx, Apache's own address lines get the connect address, not "*".
        {"Probe-apache+nginx", "httpd.conf", "*", "utf-8", "0",
         "AddDefaultCharset utf-8|127.0.0.1|%logstring%|127.0.0.1|#|%unknown%|%host%|100%"},
        {"Probe-apache+nginx", "nginx.conf", "*", "utf-8", "0",
         "charset utf-8;|127.0.0.1|access_log off;|*|#|%unknown%|%host%|100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.driver + " " + c.file + " ip " + c.ip);
        UseDriver(c.driver);
        WriteProbeTemplates(c.driver);
        Set("ip", c.ip);
        Set("httpcharset", c.charset);
        Set("http_log", c.log);
        WriteHttpConfig(f.panel);
        std::vector<std::string> lines = Lines(Conf(c.driver, c.file));
        // Four header lines come before the template's two lines, so fewer than six means part of
        // the output is missing.
        ASSERT_GE(lines.size(), 6u);
        // The generated-file notice, then the server template.
        EXPECT_EQ(lines[0], "#");
        // The second header line is "# " followed by the text the settings hold under sv288.
        EXPECT_EQ(lines[1], "# " + f.panel.Settings.GetVar("sv288"));
        EXPECT_EQ(lines[2], "#");
        EXPECT_EQ(lines[3], "");
        // nginx.conf must end with a line holding only "}", and httpd.conf must not.
        EXPECT_EQ(lines.back() == "}", c.file == "nginx.conf");
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.expected), lines.end())
            << Conf(c.driver, c.file);
    }
}

TEST_F(HttpConfigTest, UpstreamListsEveryPoolPortAndNginxClosesTheHttpBlock) {
    UseDriver("Probe-Nginx");
    WriteProbeTemplates("Probe-Nginx");
    Set("ip", "*");
    // With cgiprocess 3 and phpport 9100 the upstream gets one server per process on consecutive
    // ports: 9100, 9101 and 9102.
    Set("cgiprocess", "3");
    Set("phpport", "9100");
    // No menu domains means no virtual hosts, so only blank lines stand between the server line
    // and the closing brace.
    ASSERT_TRUE(f.panel.MenuDomains.empty());
    WriteHttpConfig(f.panel);
    std::vector<std::string> lines = Lines(Conf("Probe-Nginx", "nginx.conf"));
    const std::vector<std::string> expected = {
        "#",
        "# " + f.panel.Settings.GetVar("sv288"),
        "#",
        "",
        "upstream  backend  {",
        "",
        "server 127.0.0.1:9100 max_fails=0;",
        "server 127.0.0.1:9101 max_fails=0;",
        "server 127.0.0.1:9102 max_fails=0;",
        "",
        "}",
        "",
        "charset utf-8;|127.0.0.1|access_log \"" + f.root.Dir() +
            "/userdata/logs/Probe-Nginx_queries.log\" main;|*||%unknown%|%host%|100%",
        "",
        "",
        "}",
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(HttpConfigTest, VirtualHostsSkipAliasesAndKeepValuesAsTheyAre) {
    const std::string sites = f.root.Dir() + "/domains";
    test::AddTrickySites(f.panel);
    // A folder whose name looks like a placeholder is a path, not a placeholder.
    test::AddSite(f.panel, "odd.test", "odd%httpport%");
    // Appended after the tricky sites, so its host line comes last in the expected list.
    f.panel.MenuDomains.push_back("odd.test");
    Set("ip", "*");
    for (const std::string driver : {"Probe-Nginx", "Probe-Apache", "Probe-Apache-Nginx"}) {
        SCOPED_TRACE(driver);
        UseDriver(driver);
        WriteProbeTemplates(driver);
        // Both Apache layouts quote each alias, while Nginx writes aliases bare; either way each
        // alias is followed by a space.
        const bool apache = driver != "Probe-Nginx";
        // Apache behind Nginx listens on the connect address; the others take `ip` as it is.
        const std::string ip = driver == "Probe-Apache-Nginx" ? "127.0.0.1" : "*";
        // The last vhost columns are ip, log and %logstring%, which stays literal in a virtual
        // host; a host without aliases has an empty aliases column, giving "||" before this tail.
        const std::string tail = "|" + ip + "|#|%logstring%";
        const std::vector<std::string> expected = {
            "127.0.0.1|a.shop.test|" + sites + "/a.shop.test|" + tail,
            "127.0.0.1|b.shop.test|" + sites + "/b.shop.test/public_html|" + tail,
            "127.0.0.1|Beta.Test|" + sites + "/Beta.Test|" + tail,
            "127.0.0.1|custom.test|" + sites + "/custom.test/www|" + tail,
            "127.0.0.1|local|" + sites + "/local|" + (apache ? "\"*.local\" " : "*.local ") + tail,
            "127.0.0.1|one.test|" + sites + "/shared|" + (apache ? "\"two.test\" " : "two.test ") +
                tail,
            "127.0.0.1|site.test|" + sites + "/site.test/public|" +
                (apache ? "\"www.site.test\" \"*.site.test\" " : "www.site.test *.site.test ") +
                tail,
            "127.0.0.1|xn--80akhbyknj4f.test|" + sites + "/xn--80akhbyknj4f.test|" + tail,
            "127.0.0.1|odd.test|" + sites + "/odd%httpport%|" + tail,
        };
        // custom.test's own templates are for the shipped builds, so here it uses the probe's.
        WriteHttpConfig(f.panel);
        std::vector<std::string> lines = Lines(Conf(driver, apache ? "httpd.conf" : "nginx.conf"));
        std::vector<std::string> hostLines;
        for (const std::string& line : lines) {
            // Keeps only vhost probe lines, which start with the connect address and still carry
            // %logstring%; the server probe line starts with the charset text or a bare "|".
            if (line.rfind("127.0.0.1|", 0) == 0 && line.find("%logstring%") != line.npos) {
                hostLines.push_back(line);
            }
        }
        EXPECT_EQ(hostLines, expected);
    }
}

TEST_F(HttpConfigTest, DomainTemplateReplacesTheDefaultForThatDomainOnly) {
    UseDriver(test::kNginxBuild);
    test::AddTrickySites(f.panel);
    // custom.test's own template replaces the default only for that domain: its text appears, the
    // default body with root and try_files does not follow custom.test's server_name, and
    // site.test still gets the default with its aliases.
    WriteHttpConfig(f.panel);
    const std::string conf = Conf(test::kNginxBuild, "nginx.conf");
    EXPECT_NE(conf.find("# own template of custom.test, %unknown% stays\nserver {\nlisten "
                        "127.0.0.1:8080;\nserver_name custom.test ;\n"),
              std::string::npos)
        << conf;
    EXPECT_EQ(conf.find("server_name custom.test ;\nroot \"" + f.root.Dir() +
                        "/domains/custom.test/www\";\n\nlocation / {\ntry_files"),
              std::string::npos);
    EXPECT_NE(conf.find("server_name site.test www.site.test *.site.test ;"), std::string::npos);
}

// Under a root panel the servers' master reads a site's own template as root: one the web user
// could have written, or a link, is passed over with a line and the default serves that site.
TEST_F(HttpConfigTest, ARootPanelReadsOnlyASitesOwnTemplateTheWebUserCannotHaveMade) {
    // Handing a file to another user needs root, so elsewhere the test is skipped.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the template to www-data";
    UseDriver(test::kNginxBuild);
    test::AddTrickySites(f.panel);
    f.panel.IsAdmin = true;
    const std::string own =
        f.panel.SiteFolders.GetVar("custom.test") + "/" + test::kNginxBuild + "_vhost.conf";
    const std::string kept = own + ".kept";
    // A copy is kept so that each case starts again from a root-owned regular file.
    fs::copy_file(own, kept);
    const struct Case {
        const char* name;
        std::function<void()> make;
        bool used;
    } cases[] = {
        {"root's", [] {}, true},
        {"www-data's", [&] { ASSERT_EQ(chown(own.c_str(), getpwnam("www-data")->pw_uid, 0), 0); },
         false},
        {"a link",
         [&] {
             fs::remove(own);
             fs::create_symlink(kept, own);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(own);
        fs::copy_file(kept, own);
        c.make();
        WriteHttpConfig(f.panel);
        const std::string conf = Conf(test::kNginxBuild, "nginx.conf");
        // Exactly one of two things must show: the own template's text in nginx.conf, or a "Passed
        // over" line with its path in main.log.
        EXPECT_EQ(conf.find("# own template of custom.test") != std::string::npos, c.used) << conf;
        EXPECT_EQ(
            f.root.Read("userdata/logs/main.log").find("Passed over " + own) != std::string::npos,
            !c.used);
        // The log is removed after each case so the next check sees only its own lines.
        fs::remove(f.root.Path("userdata/logs/main.log"));
    }
}

TEST_F(HttpConfigTest, MissingOrUnreadableTemplatesFailClearlyAndKeepTheOldFile) {
    UseDriver(test::kNginxBuild);
    f.root.Write("modules/http/" + test::kNginxBuild + "/conf/nginx.conf", "old\n");
    // Expects a SettingsError whose message contains mentions, and nginx.conf still reading
    // "old\n"; an exception of any other type escapes and fails the test.
    auto expectFailure = [&](const std::string& mentions) {
        try {
            WriteHttpConfig(f.panel);
            ADD_FAILURE() << "no error for " << mentions;
        } catch (const SettingsError& error) {
            EXPECT_NE(std::string(error.what()).find(mentions), std::string::npos) << error.what();
        }
        EXPECT_EQ(f.root.Read("modules/http/" + test::kNginxBuild + "/conf/nginx.conf"), "old\n");
    };

    // No domain needs the default virtual host, so its absence alone is no error.
    const std::string vhost = f.root.Path("userdata/config/" + test::kNginxBuild + "_vhost.conf");
    // Before sites are added no domain uses the default vhost template, so moving it away must not
    // throw.
    fs::rename(vhost, vhost + ".away");
    EXPECT_NO_THROW(WriteHttpConfig(f.panel));
    fs::rename(vhost + ".away", vhost);

    test::AddTrickySites(f.panel);
    // A domain's own template that cannot be read (a folder in its place).
    fs::create_directories(f.panel.SiteFolders.GetVar("local") + "/" + test::kNginxBuild +
                           "_vhost.conf");
    // The successful run above replaced the file, so "old\n" is written again before checking that
    // it survives the failure.
    f.root.Write("modules/http/" + test::kNginxBuild + "/conf/nginx.conf", "old\n");
    expectFailure("virtual-host template of local");
    fs::remove(f.panel.SiteFolders.GetVar("local") + "/" + test::kNginxBuild + "_vhost.conf");

    // With sites added, a missing default vhost template is an error naming its full path; the
    // missing server template is named next.
    fs::remove(vhost);
    expectFailure(vhost);
    fs::remove(f.root.Path("userdata/config/" + test::kNginxBuild + "_server.conf"));
    expectFailure(test::kNginxBuild + "_server.conf");

    // A build whose module folder was never made fails, naming that folder.
    Set("httpdriver", "Nginx-0.0");
    expectFailure("modules/http/Nginx-0.0 does not exist");
}

TEST_F(HttpConfigTest, NoHttpServerWritesAndLogsNothing) {
    // With "none" nothing is written and no log file is created; a real build afterwards logs a
    // "Generating configuration" line with its name.
    Set("httpdriver", "none");
    fs::remove(f.root.Path("userdata/logs/main.log"));
    EXPECT_TRUE(WriteHttpConfig(f.panel).empty());
    EXPECT_FALSE(fs::exists(f.root.Path("userdata/logs/main.log")));

    UseDriver(test::kApacheBuild);
    WriteHttpConfig(f.panel);
    EXPECT_NE(f.root.Read("userdata/logs/main.log")
                  .find("  Generating configuration: " + test::kApacheBuild + "\n"),
              std::string::npos);
}

TEST_F(HttpConfigTest, LayoutAndLaunchPaths) {
    struct Case {
        const char* driver;
        HttpLayout layout;
    } cases[] = {{"Nginx-1.22", HttpLayout::Nginx},
                 {"apache_2.4", HttpLayout::Apache},
                 {"Apache_2.4+Nginx-1.22", HttpLayout::ApacheBehindNginx},
                 {"NGINX+apache", HttpLayout::ApacheBehindNginx},
                 {"none", HttpLayout::None},
                 {"lighttpd", HttpLayout::None}};
    // The cases show the build name read in any letter case: a name holding both apache and nginx,
    // in either order, means Apache behind Nginx, and a name holding neither, such as lighttpd,
    // means None.
    for (const Case& c : cases)
        EXPECT_EQ(HttpLayoutOf(c.driver), c.layout) << c.driver;

    UseDriver(test::kBothBuild);
    // The expected paths all start from progdir rather than from the root folder, so they follow
    // that setting and httpdriver.
    Set("progdir", "/tmp/vantorel-drives-0/w");
    const std::string build = "/tmp/vantorel-drives-0/w/modules/http/" + test::kBothBuild;
    EXPECT_EQ(NginxConfFile(f.panel), build + "/conf/nginx.conf");
    EXPECT_EQ(HttpdConfFile(f.panel), build + "/conf/httpd.conf");
    // The error log sits under userdata/logs and is named after the build with "_error.log".
    EXPECT_EQ(NginxErrorLogFile(f.panel),
              "/tmp/vantorel-drives-0/w/userdata/logs/" + test::kBothBuild + "_error.log");
}

}  // namespace
}  // namespace vantorel
