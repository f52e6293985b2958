/*
 * Tests domain discovery. DiscoverDomains reads the web folder's subfolders and the profile's
 * aliases and domains lists according to the crdomain mode. It fills the panel's DomainGroups,
 * AliasTargets, HostAliases, MenuDomains, SitePaths and SiteFolders, and returns the number of
 * groups. Site wraps a PanelFixture with loaded settings and offers helpers to create folders,
 * write the lists and run discovery. Dump and Join flatten the tables to one line each, and
 * skipped folders and lines are checked in userdata/logs/main.log.
 */
#include "core/sites/domains.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Keeps the map's slot order and joins key=value pairs with '|'. The handler returns true, so
// every entry is visited.
std::string Dump(const TAssocArray& map) {
    std::string out;
    map.ForEach([&](std::int32_t, const std::string& key, const std::string& value) {
        out += (out.empty() ? "" : "|") + key + "=" + value;
        return true;
    });
    return out;
}

std::string Join(const std::vector<std::string>& hosts) {
    std::string out;
    for (const std::string& host : hosts)
        out += (out.empty() ? "" : ",") + host;
    return out;
}

// A root folder copied from the shipped one, with its web folder and side lists made by a test.
struct Site {
    Site() {
        LoadSettings(f.panel);
        // With no site subfolders to try, each host's own folder is its document root unless a
        // test sets a list.
        f.panel.Settings.SetVar("folders", "");
    }
    void Folders(const std::vector<const char*>& folders) {
        for (const char* folder : folders)
            fs::create_directories(f.root.Path("domains/") + folder);
    }
    void List(const std::string& kind, const char* content) {
        // A null content writes nothing and leaves the list as the fixture has it, while an empty
        // string writes an empty list.
        if (content) f.root.Write("userdata/profiles/Default_" + kind + ".txt", content);
    }
    int Discover(const std::string& mode) {
        f.panel.Settings.SetVar("crdomain", mode);
        return DiscoverDomains(f.panel);
    }
    // relative is "" for the web folder itself, or a path starting with '/'.
    std::string Web(const std::string& relative) const { return f.root.Path("domains" + relative); }

    test::PanelFixture f;
};

// For example, with aliases "shop.test;a.test" followed by "shop.test;b.test", the later line
// wins, giving shop.test=b.test. Each HostAliases value is its aliases, each followed by a space,
// as in "a.test=*.a.test shop.test ". Hosts under one second-level name share a group, such as
// shop.test=a.shop.test;b.shop.test;shop.test.
TEST(DomainsTest, DiscoveryTable) {
    struct Case {
        const char* name;
        const char* mode;
        std::vector<const char*> folders;
        const char* aliases;
        const char* manual;
        const char* groups;
        const char* aliasTargets;
        const char* hostAliases;
    } cases[] = {
        {"automatic mode skips names that are no host names",
         "0",
         {"site.local", "-tmp", "127.0.0.1", "my site", "Beta.Test", ".hidden", "1-2.3",
          "\xd0\xbf\xd1\x80\xd0\xb8\xd0\xbc\xd0\xb5\xd1\x80.test"},
         "",
         "",
         "Beta.Test=Beta.Test|site.local=site.local",
         "",
         ""},
        {"hosts of one second-level name form one group",
         "0",
         {"b.shop.test", "a.shop.test", "shop.test", "x.y.other.test"},
         "",
         "",
         "shop.test=a.shop.test;b.shop.test;shop.test|other.test=x.y.other.test",
         "",
         ""},
        {"manual hosts sharing a folder: the later one is an alias too",
         "1",
         {"site"},
         "",
         "one.test;\\site\ntwo.test ; \\site\n",
         "one.test=one.test|two.test=two.test",
         "two.test=one.test",
         "one.test=two.test "},
        {"manual lines that do not count",
         "1",
         {"site"},
         "",
         "lonely.test\n;\\site\nmissing.test;\\nowhere\nfour.test;\\site;x\n\n  \nok.test;/site",
         "ok.test=ok.test",
         "",
         ""},
        {"a manual entry wins over the folder of the same name",
         "2",
         {"site.test", "other"},
         "",
         "site.test;\\other",
         "site.test=site.test|other=other",
         "other=site.test",
         "site.test=other "},
        {"wildcard alias, repeated alias and lines without a target",
         "0",
         {"a.test", "b.test"},
         "*.a.test;a.test\nshop.test;a.test\nshop.test;b.test\norphan.test\norphan2.test;\n;b.test",
         "",
         "a.test=a.test|b.test=b.test",
         "*.a.test=a.test|shop.test=b.test",
         "a.test=*.a.test shop.test |b.test=shop.test "},
        {"the same manual line twice",
         "1",
         {"site"},
         "",
         "site.test;\\site\nsite.test;\\site",
         "site.test=site.test;site.test",
         "site.test=site.test",
         "site.test=site.test "},
        {"hostile manual and alias entries are refused, the rest goes on",
         "1",
         {"site"},
         "bad alias;ok.test\nfine.test;two names\n*.ok.test;ok.test\nx.test\tevil;ok.test",
         "x.test localhost evil.example;\\site\n# End Vantorel x hosts;\\site\n"
         "a.test\tb.test;\\site\nok.test;\\site",
         "ok.test=ok.test",
         "*.ok.test=ok.test",
         "ok.test=*.ok.test "},
        {"manual mode without a manual list", "1", {"site.test"}, "", nullptr, "", "", ""},
        {"a mode that does not exist", "5", {"site.test"}, "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh Site for each case, so no folders or lists carry over from an earlier case.
        Site site;
        site.Folders(c.folders);
        site.List("aliases", c.aliases);
        site.List("domains", c.manual);
        const Panel& p = site.f.panel;
        const int groups = site.Discover(c.mode);
        // The return value is the number of groups DiscoverDomains made.
        EXPECT_EQ(groups, p.DomainGroups.Length());
        EXPECT_EQ(Dump(p.DomainGroups), c.groups);
        EXPECT_EQ(Dump(p.AliasTargets), c.aliasTargets);
        EXPECT_EQ(Dump(p.HostAliases), c.hostAliases);
        // The flat host list follows the groups and the hosts inside each group.
        std::string flat;
        p.DomainGroups.ForEach([&](std::int32_t, const std::string&, const std::string& hosts) {
            flat += (flat.empty() ? "" : ";") + hosts;
            return true;
        });
        // MenuDomains must be every group's hosts, in group order and then in their order within
        // the group.
        EXPECT_EQ(Join(p.MenuDomains), ReplaceAll(flat, ";", ","));
    }
}

}  // namespace
}  // namespace vantorel

namespace vantorel {
namespace {

TEST(DomainsTest, ALabelOver63CharactersOrANameOver253IsSkippedWithALogLine) {
    const std::string label63(63, 'a'), label64(64, 'b');
    // 63 characters is the longest label accepted, and 64 is refused.
    EXPECT_TRUE(IsHostFolderName(label63 + ".test"));
    EXPECT_FALSE(IsHostFolderName(label64 + ".test"));
    // Three 63-character labels, 61 characters and three dots give 189 + 61 + 3 = 253 characters,
    // the longest name accepted.
    std::string name253 = label63 + "." + label63 + "." + label63 + "." + std::string(61, 'c');
    ASSERT_EQ(name253.size(), 253u);
    EXPECT_TRUE(IsHostFolderName(name253));
    EXPECT_FALSE(IsHostFolderName(name253 + "c"));

    Site site;
    // Only the folders of acceptable names become groups. The over-long label and the non-ASCII
    // name are logged and skipped.
    site.Folders({"ok.test", (label64 + ".test").c_str(), "пример.test", "xn--e1afmkfd.test"});
    site.Discover("0");
    EXPECT_EQ(Dump(site.f.panel.DomainGroups),
              "ok.test=ok.test|xn--e1afmkfd.test=xn--e1afmkfd.test");
    const std::string log = site.f.root.Read("userdata/logs/main.log");
    EXPECT_NE(log.find("Skipped the folder " + label64), std::string::npos);
    // A folder in national letters is told the ASCII name it needs.
    EXPECT_NE(log.find("Skipped the folder пример.test: rename it to xn--e1afmkfd.test"),
              std::string::npos);
}

// A manual folder that would end a quoted value, name a server variable or climb out of the web
// folder (by ".." or by a link) is refused with a line; the other sites stay.
TEST(DomainsTest, AManualFolderOutsideTheWebFolderOrWithConfigSyntaxIsRefused) {
    Site site;
    site.Folders({"good", "q\"x", "d$uri", "semi;colon", "brace{x}"});
    // A link inside the web folder that leads out of it, so a manual entry pointing at it must be
    // refused.
    fs::create_directory_symlink("/etc", site.Web("/etc-link"));
    site.List("domains",
              "good.test;\\good\n"
              "quote.test;\\q\"x\n"
              "var.test;\\d$uri\n"
              "semi.test;\\semi;colon\n"
              "brace.test;\\brace{x}\n"
              "climb.test;\\..\\..\\..\\..\\..\\..\\etc\n"
              "link.test;\\etc-link\n");
    site.Discover("1");
    EXPECT_EQ(Dump(site.f.panel.DomainGroups), "good.test=good.test");
    const std::string log = site.f.root.Read("userdata/logs/main.log");
    // Each of these folders holds a character the config languages would read as syntax, so its
    // whole line is logged.
    for (const char* host : {"quote.test", "var.test", "brace.test"}) {
        EXPECT_NE(log.find(std::string("Skipped the line '") + host), std::string::npos) << host;
    }
    for (const char* host : {"climb.test", "link.test"}) {
        // Both the ".." climb and the link end outside the web folder. Their log lines begin with
        // the host and its ';'.
        EXPECT_NE(log.find(std::string("Skipped the line '") + host + ";"), std::string::npos)
            << host << "\n"
            << log;
    }
    EXPECT_NE(log.find("lies outside the web folder"), std::string::npos) << log;
}

TEST(DomainsTest, DocumentRootsAndSiteFolders) {
    Site site;
    // Spaces around each name and either slash are allowed. Listed first, public_html is preferred
    // over www when a host has both.
    site.f.panel.Settings.SetVar("folders", " \\public_html\\   www/  ");
    site.Folders(
        {"site.test/www", "site.test/public_html", "plain.test", "w.test/www", "deep/public"});
    site.List("domains", "deep.test;\\deep\\public\\\nroot.test;\\");
    // Four folders (site.test, plain.test, w.test, deep) and two manual lines (deep.test,
    // root.test) make six groups in mode "2".
    ASSERT_EQ(site.Discover("2"), 6);
    const Panel& p = site.f.panel;
    const std::string ssitedir = p.Settings.GetVar("ssitedir");
    struct Case {
        const char* host;
        std::string sitePath, siteFolder;
    } cases[] = {
        {"site.test", ssitedir + "/site.test/public_html", site.Web("/site.test/public_html")},
        {"w.test", ssitedir + "/w.test/www", site.Web("/w.test/www")},
        {"plain.test", ssitedir + "/plain.test", site.Web("/plain.test")},
        {"deep.test", ssitedir + "/deep/public", site.Web("/deep/public")},
        {"root.test", ssitedir, site.Web("")},
        {"deep", ssitedir + "/deep", site.Web("/deep")},  // a dotless host is a host too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(p.SitePaths.GetVar(c.host), c.sitePath) << c.host;
        EXPECT_EQ(p.SiteFolders.GetVar(c.host), c.siteFolder) << c.host;
    }
}

TEST(DomainsTest, MissingWebFolderIsMadeAndAnAbsoluteOneWithAllItsLevels) {
    Site site;
    // With the web folder gone, discovery finds no host but creates the folder again.
    fs::remove_all(site.Web(""));
    EXPECT_EQ(site.Discover("0"), 0);
    EXPECT_TRUE(fs::is_directory(site.Web("")));

    const std::string absolute = site.f.root.Path("elsewhere/www/sites");
    site.f.panel.Settings.SetVar("webdir", absolute);
    // Derived settings are recomputed so discovery sees the new absolute web folder.
    DeriveVariables(site.f.panel);
    // Only "elsewhere" exists; discovery must create both of the levels below it.
    fs::create_directories(site.f.root.Path("elsewhere"));
    EXPECT_EQ(site.Discover("0"), 0);
    ASSERT_TRUE(fs::is_directory(absolute));
    fs::create_directory(absolute + "/far.test");
    EXPECT_EQ(site.Discover("0"), 1);
    EXPECT_EQ(site.f.panel.SiteFolders.GetVar("far.test"), absolute + "/far.test");
}

TEST(DomainsTest, TraceDumpsTheTablesOnlyWhenTracing) {
    Site site;
    site.Folders({"site.test"});
    site.List("aliases", "www.site.test;site.test");
    site.Discover("2");
    // Without tracing, discovery writes nothing to the log for this setup.
    EXPECT_EQ(site.f.root.Read("userdata/logs/main.log"), "");

    // With DebugTrace on, the same discovery writes its table dumps and progress lines, which are
    // checked in the log's own language.
    site.f.panel.DebugTrace = true;
    site.Discover("2");
    const std::string log = site.f.root.Read("userdata/logs/main.log");
    for (const char* expected :
         {"Формирование списка алиасов", "Дамп переменной alias1", "www.site.test - site.test",
          "Дамп переменной alias2", "(ручное управление + авто)", "Дамп переменной dm1",
          "Дамп переменной dm3", "Дамп переменной puti", "Конец формирования списка доменов"}) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected;
    }
}

TEST(DomainsTest, CrdomainThatIsNoNumberIsASettingsError) {
    Site site;
    // A crdomain that is not a number throws, while an unknown number such as "5" only gives empty
    // tables.
    EXPECT_THROW(site.Discover("auto"), SettingsError);
}

TEST(DomainsTest, GroupKeys) {
    // The group key is the last two labels of the name, and a single-label name is its own key.
    EXPECT_EQ(DomainGroupKey("site.test"), "site.test");
    EXPECT_EQ(DomainGroupKey("localhost"), "localhost");
    EXPECT_EQ(DomainGroupKey("a.b.site.test"), "site.test");
}

}  // namespace
}  // namespace vantorel
