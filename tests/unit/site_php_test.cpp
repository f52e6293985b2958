/*
 * Tests per-site PHP builds. ResolveSitePhp reads the profile's _sitephp.txt list into
 * panel.SitePhp and returns a note for each line it cannot honour. The later steps read that
 * state: AllPhpPools, NeededPorts and CheckPorts give each extra build a pool of ports after the
 * profile's pool, WriteHttpConfig fills the %phppools%, %phpbackend% and %phphandler% placeholders
 * from it, and WritePhpConfig writes a php.ini for each build. Each test therefore calls
 * ResolveSitePhp before the step it checks.
 */
#include "core/sites/site_php.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/config/http_config.h"
#include "core/config/php_config.h"
#include "core/processes/port_check.h"
#include "core/settings/text.h"
#include "support/config_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Three sites and an alias; PHP-8.2 is the profile's build, PHP-8.2-b and PHP-7.4 more builds.
class SitePhpTest : public ::testing::Test {
  protected:
    // A build counts as present as soon as its php-cgi file exists, even empty. With phpport 9000
    // and cgiprocess 2, each pool spans two ports.
    void SetUp() override {
        for (const char* build : {"PHP-8.2", "PHP-8.2-b", "PHP-7.4"})
            f.root.Write(std::string("modules/php/") + build + "/php-cgi", "");
        f.Set("phpport", "9000");
        f.Set("cgiprocess", "2");
        f.Set("ip", "127.0.0.1");
        f.AddHost("a.test");
        f.AddHost("b.test");
        f.AddHost("c.test");
        f.AddAlias("www.b.test", "b.test");
    }
    // The list file carries the profile name, so changing ProfileName later makes this list
    // unseen.
    void List(const std::string& text) {
        f.root.Write("userdata/profiles/" + f.panel.ProfileName + "_sitephp.txt", text);
    }
    // Sets the driver and creates its folder under modules/http, where Conf looks for the written
    // files.
    void UseHttp(const std::string& driver) {
        f.Set("httpdriver", driver);
        fs::create_directories(f.root.Path("modules/http/" + driver));
    }
    // Reads from the folder of whichever driver is set now, so it follows the last UseHttp or Set
    // call.
    std::string Conf(const std::string& name) {
        return f.root.Read("modules/http/" + f.panel.Var("httpdriver") + "/conf/" + name);
    }
    test::ConfigFixture f;
};

TEST_F(SitePhpTest, TheListGivesSitesTheirBuildAndAMissingBuildFallsBackWithALine) {
    List(
        "b.test;PHP-8.2-b\n"
        "C.TEST;PHP-7.4\n"
        "a.test;PHP-8.2\n"          // the profile's own: nothing to do
        "www.b.test;PHP-7.4\n"      // an alias follows its site
        "gone.test;PHP-7.4\n"       // no such site
        "c.test;PHP-5.6\n"          // the later line wins, and that build is missing
        "a.test;../../usr/bin\n");  // never a folder outside modules/php
    const std::vector<std::string> notes = ResolveSitePhp(f.panel);
    ASSERT_EQ(notes.size(), 2u);
    // a.test's note comes first although its line is the last in the list.
    EXPECT_EQ(notes[0],
              "The site a.test asks for the PHP build ../../usr/bin, which modules/php does not "
              "hold: it runs on PHP-8.2 (choose another build for it in the settings, Domains "
              "page)");
    EXPECT_NE(notes[1].find("c.test asks for the PHP build PHP-5.6"), std::string::npos);
    // a.test and c.test both fall back to the profile's PHP-8.2. SitePhpBuilds keeps only builds
    // other than the profile's that a site really ends up with, so PHP-7.4 drops out with the
    // overridden C.TEST line.
    EXPECT_EQ(SitePhpBuild(f.panel, "a.test"), "PHP-8.2");
    EXPECT_EQ(SitePhpBuild(f.panel, "b.test"), "PHP-8.2-b");
    EXPECT_EQ(SitePhpBuild(f.panel, "c.test"), "PHP-8.2");
    EXPECT_EQ(SitePhpBuilds(f.panel), std::vector<std::string>{"PHP-8.2-b"});

    // A list of another profile is not read; no list, no site builds.
    f.panel.ProfileName = "Other";
    // With ProfileName "Other" there is no list to read, so there are no notes and SitePhp is left
    // empty.
    EXPECT_TRUE(ResolveSitePhp(f.panel).empty());
    EXPECT_EQ(f.panel.SitePhp.Length(), 0);
}

TEST_F(SitePhpTest, EachBuildGetsAPoolAfterTheProfilesPoolInEveryLayout) {
    // Port example: pool index times cgiprocess, added to phpport. Pool 0 gets 9000-9001, pool 1
    // 9002-9003 and pool 2 9004-9005. Here PHP-7.4 takes pool 1, although PHP-8.2-b comes first in
    // the list.
    List("c.test;PHP-8.2-b\nb.test;PHP-7.4\na.test;PHP-8.2-b\n");
    ResolveSitePhp(f.panel);
    auto ports = [&] {
        std::vector<std::string> seen;
        for (const PhpPoolProcess& process : AllPhpPools(f.panel)) {
            seen.push_back(process.build + ":" + std::to_string(process.port));
            // Each launch runs its own build's php-cgi, and its last argument is that build's own
            // php.ini.
            EXPECT_EQ(process.launch.program,
                      f.root.Path("modules/php/" + process.build + "/php-cgi"));
            EXPECT_EQ(process.launch.args.back(),
                      f.root.Path("modules/php/" + process.build + "/php.ini"));
        }
        return seen;
    };
    f.Set("httpdriver", "Nginx-1.22");
    EXPECT_EQ(ports(),
              (std::vector<std::string>{"PHP-8.2:9000", "PHP-8.2:9001", "PHP-7.4:9002",
                                        "PHP-7.4:9003", "PHP-8.2-b:9004", "PHP-8.2-b:9005"}));
    // Apache runs the profile's PHP itself; its pool's ports stay reserved.
    f.Set("httpdriver", "Apache_2.4");
    // Under Apache the profile's pool is left out, but the site pools keep ports 9002 and up
    // rather than moving down.
    EXPECT_EQ(ports(), (std::vector<std::string>{"PHP-7.4:9002", "PHP-7.4:9003", "PHP-8.2-b:9004",
                                                 "PHP-8.2-b:9005"}));
    f.Set("httpdriver", "none");
    // With driver "none", no pool is launched at all.
    EXPECT_TRUE(ports().empty());
}

TEST_F(SitePhpTest, ThePortCheckCoversTheSitePoolsAndRefusesAClash) {
    List("b.test;PHP-8.2-b\n");
    ResolveSitePhp(f.panel);
    f.Set("httpdriver", "Apache_2.4");
    std::vector<std::string> needed;
    // Each needed port is named as an offset from phpport. With one extra build, its two processes
    // are phpport+2 and phpport+3, that is 9002 and 9003.
    for (const NeededPort& port : NeededPorts(f.panel))
        needed.push_back(port.setting + "=" + port.value + " " + port.module);
    EXPECT_EQ(std::vector<std::string>(needed.end() - 2, needed.end()),
              (std::vector<std::string>{"phpport+2=9002 PHP-8.2-b", "phpport+3=9003 PHP-8.2-b"}));
    f.Set("httpsport", "9003");
    // httpsport 9003 collides with the site pool's second port, so the check refuses and logs both
    // owners with their setting names.
    EXPECT_EQ(CheckPorts(f.panel), StartCheck::Refused);
    EXPECT_NE(f.Log().find("Port 9003 is given to both Apache_2.4 (httpsport) and PHP-8.2-b "
                           "(phpport+3)"),
              std::string::npos)
        << f.Log();
}

// Probe templates show what each virtual host and server part gets.
TEST_F(SitePhpTest, EachVirtualHostPointsAtItsBuildsPoolInEveryLayout) {
    // The Probe templates print the placeholders bare, so the written file shows exactly what each
    // placeholder became.
    List("b.test;PHP-8.2-b\n");
    ResolveSitePhp(f.panel);
    for (const std::string driver : {"Probe-Nginx", "Probe-Apache", "Probe-Apache+Nginx"}) {
        for (const char* suffix : {"_server.conf", "_servera.conf", "_servern.conf"})
            f.root.Write("userdata/config/" + driver + suffix, "%streams%\n%phppools%\n");
        for (const char* suffix : {"_vhost.conf", "_vhosta.conf", "_vhostn.conf"})
            f.root.Write("userdata/config/" + driver + suffix,
                         "%host%|%aliases%|%phpbackend%|%phphandler%\n");
    }

    UseHttp("Probe-Nginx");
    WriteHttpConfig(f.panel);
    const std::string nginx = Conf("nginx.conf");
    // Under Nginx the profile's pool is the upstream "backend". Each site build follows as
    // php_pool_N, headed by a comment with the build name.
    EXPECT_NE(nginx.find("upstream  backend  {\n\nserver 127.0.0.1:9000 max_fails=0;\nserver "
                         "127.0.0.1:9001 max_fails=0;\n\n}\n# PHP-8.2-b\nupstream  php_pool_1  "
                         "{\n\nserver 127.0.0.1:9002 max_fails=0;\nserver 127.0.0.1:9003 "
                         "max_fails=0;\n\n}\n"),
              std::string::npos)
        << nginx;
    // Only b.test points at php_pool_1, and its alias comes out followed by a space. The Nginx
    // layout leaves %phphandler% empty.
    EXPECT_NE(nginx.find("\na.test||backend|\nb.test|www.b.test |php_pool_1|\nc.test||backend|\n"),
              std::string::npos)
        << nginx;

    for (const char* driver : {"Probe-Apache", "Probe-Apache+Nginx"}) {
        SCOPED_TRACE(driver);
        UseHttp(driver);
        WriteHttpConfig(f.panel);
        const std::string httpd = Conf("httpd.conf");
        // The Apache layouts load proxy_fcgi, turn each site pool into a balancer Proxy block, and
        // give b.test a FilesMatch handler. There, aliases are quoted.
        EXPECT_NE(httpd.find("LoadModule proxy_fcgi_module modules/mod_proxy_fcgi.so\n"),
                  std::string::npos);
        EXPECT_NE(httpd.find("# PHP-8.2-b\n<Proxy \"balancer://php_pool_1\">\n    BalancerMember "
                             "\"fcgi://127.0.0.1:9002\" retry=0\n    BalancerMember "
                             "\"fcgi://127.0.0.1:9003\" retry=0\n</Proxy>\n"),
                  std::string::npos)
            << httpd;
        EXPECT_NE(httpd.find("\nb.test|\"www.b.test\" |php_pool_1|<FilesMatch \"\\.php$\">\n    "
                             "ProxyFCGIBackendType GENERIC\n    SetHandler "
                             "\"proxy:balancer://php_pool_1\"\n</FilesMatch>\n"),
                  std::string::npos)
            << httpd;
        // Sites without a build of their own keep "backend" and an empty handler.
        EXPECT_NE(httpd.find("\na.test||backend|\n"), std::string::npos) << httpd;
    }

    // Without site builds nothing of this shows.
    List("");
    ResolveSitePhp(f.panel);
    WriteHttpConfig(f.panel);
    // An empty list clears SitePhp again, so no Proxy block is written.
    EXPECT_EQ(Conf("httpd.conf").find("Proxy"), std::string::npos);
}

TEST_F(SitePhpTest, EachBuildGetsItsOwnPhpIniOrTheProfilesTemplateWithItsOwnFolders) {
    // PHP-8.2-b has no template of its own, so it gets the profile's template with its own ext
    // folder and error log. PHP-7.4 has its own template, in which %phpdriver% becomes "PHP-7.4".
    List("a.test;PHP-8.2-b\nb.test;PHP-7.4\n");
    ResolveSitePhp(f.panel);
    f.root.Write("userdata/config/PHP-7.4_php.ini", "extension_dir = \"%phpdriver%\"\n");
    WritePhpConfig(f.panel);
    const std::string own = f.root.Read("modules/php/PHP-8.2-b/php.ini");
    EXPECT_NE(own.find("\nextension_dir = \"" + f.root.Dir() + "/modules/php/PHP-8.2-b/ext\"\n"),
              std::string::npos)
        << own;
    EXPECT_NE(own.find("/userdata/logs/PHP-8.2-b_error.log\"\n"), std::string::npos);
    EXPECT_NE(f.root.Read("modules/php/PHP-7.4/php.ini").find("extension_dir = \"PHP-7.4\""),
              std::string::npos);
    EXPECT_NE(f.root.Read("modules/php/PHP-8.2/php.ini").find("/modules/php/PHP-8.2/ext\"\n"),
              std::string::npos);
    // Writing each build's ini leaves phpdriver at the profile's build afterwards.
    EXPECT_EQ(f.panel.Var("phpdriver"), "PHP-8.2");
    for (const char* build : {"PHP-8.2", "PHP-8.2-b", "PHP-7.4"})
        EXPECT_NE(f.Log().find(std::string("  Generating configuration: ") + build + "\n"),
                  std::string::npos);
}

}  // namespace
}  // namespace vantorel
