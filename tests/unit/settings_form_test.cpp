/*
 * Tests the settings dialog's form model. FillSettingsForm reads the Default profile and the build
 * folders under modules/ into a SettingsForm, the test changes fields, and SaveSettingsForm writes
 * the form back. A save that succeeds returns nothing, and a refused save returns an error with a
 * message. Saved files are checked in three ways: whole files against golden copies, single INI
 * lines through LineOf, and byte snapshots showing that a refused or unchanged save leaves every
 * file as it was.
 */
#include "core/settings/settings_form.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "core/settings/settings_load.h"
#include "core/settings/side_list_editors.h"
#include "support/profile_fixture.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Golden files come from the source tree, not the temporary root. input/ holds what is copied in
// before a save, and saved/ holds the bytes expected after it.
const std::string kGolden = std::string(VANTOREL_SOURCE_DIR) + "/tests/golden/settings/";

// Every file under the folder with its bytes, to show that a refused save wrote nothing.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    // Only regular files are keyed, by full path, so folders and links do not appear in the map.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = test::ReadFile(entry.path());
    }
    return files;
}

// The line of `key` in the file, as written.
std::string LineOf(const std::string& content, const std::string& key) {
    // The leading newline anchors the match to the start of a line, so a longer key that ends in
    // `key` does not match. A key on the file's first line has no newline before it and is not
    // found.
    std::size_t at = content.find("\n" + key + "=");
    // An empty result matches none of the expected lines in the field cases.
    if (at == std::string::npos) return "";
    // On the last line with no trailing newline, end is npos and substr takes the rest. For
    // example, "\nip=x" with key ip gives at 0 and returns "ip=x".
    std::size_t end = content.find('\n', at + 1);
    return content.substr(at + 1, end - at - 1);
}

// Each test gets a fresh ProfileFixture: a temporary root holding the Default profile, plus a
// panel pointed at it.
class SettingsFormTest : public ::testing::Test {
  protected:
    SettingsFormTest() {
        // Two http builds give the http list a choice beyond its first entry. MariaDB and
        // PostgreSQL let each database list show that it takes only its own kind.
        for (const char* build :
             {"http/Apache_2.4", "http/Nginx-1.22", "php/PHP-8.2", "database/MariaDB-10.11",
              "database/PostgreSQL-15", "redis/Redis-7.0", "memcached/Memcached-1.6"}) {
            fs::create_directories(f.root.Path("modules/" + std::string(build)));
        }
        ChangeLang(f.panel);
    }
    // Two site names are passed in, and each becomes two alias names: the site itself and its
    // wildcard.
    SettingsForm Fill() { return FillSettingsForm(f.panel, {"shop.test", "blog.test"}); }
    std::string Profile() { return f.root.Read("userdata/profiles/Default.ini"); }

    test::ProfileFixture f;
};

TEST_F(SettingsFormTest, FillsFromTheSettings) {
    SettingsForm form = Fill();
    EXPECT_EQ(form.profiles, std::vector<std::string>{"Default"});
    EXPECT_EQ(form.ports[3], "8080");  // httpport
    EXPECT_EQ(form.http.items, (std::vector<std::string>{"Apache_2.4", "Nginx-1.22"}));
    // Index 1 selects Nginx-1.22, the driver the shipped profile names, not the first build in the
    // list.
    EXPECT_EQ(form.http.index, 1);
    // The database lists take only their own kind, after the "not used" entry.
    EXPECT_EQ(form.mysql.items, (std::vector<std::string>{f.panel.Var("sv279"), "MariaDB-10.11"}));
    EXPECT_EQ(form.mysql.index, 1);
    // No MongoDB build exists, so the list holds only the first entry and index 0 selects it.
    EXPECT_EQ(form.mongodb.items.size(), 1u);
    EXPECT_EQ(form.mongodb.index, 0);
    EXPECT_EQ(form.dns.index, 0);
    // httpcharset is a 1-based index into HttpCharsets(). Value 0 is kept for "not set", which
    // saves as httpcharset=notset.
    EXPECT_EQ(HttpCharsets().at(form.httpcharset - 1), "utf-8");
    EXPECT_EQ(MysqlCollations().size(), 195u);
    EXPECT_EQ(MysqlCollations().front(), "armscii8_bin");
    EXPECT_EQ(MysqlCollations().back(), "utf8mb4_unicode_ci");
    EXPECT_EQ(form.vdisk, "W");
    EXPECT_NE(std::find(form.driveLetters.begin(), form.driveLetters.end(), "W"),
              form.driveLetters.end());
    // The address list starts with loopback and ends with the item that a save writes as "*".
    EXPECT_EQ(form.addresses.front().first, "127.0.0.1");
    EXPECT_EQ(form.addresses.back().first, f.panel.Var("sv265"));
    EXPECT_EQ(form.aliasNames,
              (std::vector<std::string>{"shop.test", "*.shop.test", "blog.test", "*.blog.test"}));
    EXPECT_EQ(form.ftpusers.size(), 0u);
    EXPECT_EQ(form.port, "1515");
    EXPECT_TRUE(form.localOnly);
}

// Each list's hints run parallel to its items, with an empty string for a build that needs no
// note.
TEST_F(SettingsFormTest, BuildsThatNeedOtherPartnersCarryAHint) {
    for (const char* build : {"http/apache-2.4-x64", "php/PHP-5.6", "php/PHP-5.5-x64"})
        fs::create_directories(f.root.Path("modules/" + std::string(build)));
    const SettingsForm form = Fill();
    const std::string incompatible = f.panel.Var("sv275");
    EXPECT_EQ(form.http.items,
              (std::vector<std::string>{"Apache_2.4", "Nginx-1.22", "apache-2.4-x64"}));
    EXPECT_EQ(form.http.hints,
              (std::vector<std::string>{"", "", incompatible + f.panel.Var("sv274")}));
    // Both added PHP builds carry the same hint, while the fixture's PHP-8.2, last in the list,
    // has none.
    EXPECT_EQ(form.php.hints, (std::vector<std::string>{incompatible + f.panel.Var("sv273"),
                                                        incompatible + f.panel.Var("sv273"), ""}));
}

// Default_sitephp.txt holds one "site;build" line per site that overrides the profile's PHP build.
TEST_F(SettingsFormTest, ASitesOwnPhpBuildIsShownAndSavedAndTheProfilesBuildTakesItAway) {
    fs::create_directories(f.root.Path("modules/php/PHP-8.2-b"));
    f.root.Write("userdata/profiles/Default_sitephp.txt", "blog.test;PHP-7.4\n");
    SettingsForm form = Fill();
    // A site with no line in the list shows the profile's own build.
    EXPECT_EQ(SitePhpChoice(form, "shop.test"), "PHP-8.2");
    // A build the list names though it is gone is still shown as the list says.
    EXPECT_EQ(SitePhpChoice(form, "Blog.test"), "PHP-7.4");
    SetSitePhpChoice(form, "shop.test", "PHP-8.2-b");
    // Setting blog.test to the profile's own build removes its line, so only shop.test's choice is
    // written below.
    SetSitePhpChoice(form, "blog.test", "PHP-8.2");
    EXPECT_FALSE(SaveSettingsForm(f.panel, form, "Default"));
    EXPECT_EQ(f.root.Read("userdata/profiles/Default_sitephp.txt"), "shop.test;PHP-8.2-b\n");
    // Refilling from disk shows that the saved choice reads back.
    EXPECT_EQ(SitePhpChoice(Fill(), "shop.test"), "PHP-8.2-b");
}

// A save of changed fields against golden files: the lines the user changed are rewritten in
// place, new lists appear, and every comment, unknown key and odd spacing stays as it was.
TEST_F(SettingsFormTest, SavesAgainstGoldenFiles) {
    // The golden profile replaces the fixture's, and the aliases file is new, so it needs no
    // overwrite option.
    fs::copy_file(kGolden + "input/Default.ini", f.root.Path("userdata/profiles/Default.ini"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(kGolden + "input/Default_aliases.txt",
                  f.root.Path("userdata/profiles/Default_aliases.txt"));
    ChangeLang(f.panel);
    SettingsForm form = Fill();
    form.ports[3] = " 8088 ";
    // A start value below the minimum saves as 5, as the "start minimum" field case shows.
    form.start = "3";
    form.ip = "192,168,0,10";
    form.mysql.index = 0;
    form.http.index = 0;
    form.sbrowser = true;
    form.browser = "%realprogdir%/progs/Firefox/firefox";
    // The trailing slash is dropped on save, and the folder is created under the root, as the
    // check on "sites" below shows.
    form.webdir = "sites/";
    form.smtp_ssl = 3;
    form.auth_password = "se\"cret";
    form.folders = "public_html www/htdocs";
    form.web = true;
    form.pass = "s3cret";
    // These are assertions, because the golden side lists expect each of these rows to be present.
    ASSERT_EQ(AddDomain(f.panel, form.domains, "shop.test", "/shop/public_html").kind,
              AddOutcome::Added);
    ASSERT_EQ(AddCronJob(f.panel, form.cron, {"*/5", "*", "*", "*", "1-5"}, "php \"a b.php\"").kind,
              AddOutcome::Added);
    // The link name is multi-byte UTF-8 text, and the golden links file holds the same bytes.
    ASSERT_EQ(
        AddLink(f.panel, form.links, "\xD0\xA1\xD0\xB0\xD0\xB9\xD1\x82", "", "https://x.test/")
            .kind,
        AddOutcome::Added);

    ASSERT_FALSE(SaveSettingsForm(f.panel, form, "Default"));
    // Seven profile files are compared, and each failure message names its file.
    for (const char* name :
         {"Default.ini", "Default_aliases.txt", "Default_domains.txt", "Default_cron.txt",
          "Default_links.txt", "Default_autostart.txt", "Default_ftpusers.txt"}) {
        EXPECT_EQ(f.root.Read(std::string("userdata/profiles/") + name),
                  test::ReadFile(kGolden + "saved/" + name))
            << name;
    }
    EXPECT_EQ(f.root.Read("userdata/init.ini"), test::ReadFile(kGolden + "saved/init.ini"));
    EXPECT_TRUE(fs::is_directory(f.root.Path("sites")));
    // The form's pass and web fields reach the panel's remote password and enabled flag during the
    // save, with no reload in between.
    EXPECT_EQ(f.panel.RemotePassword, "s3cret");
    EXPECT_TRUE(f.panel.RemoteEnabled);

    // Saving the unchanged dialog again changes no byte anywhere.
    ChangeLang(f.panel);
    // This snapshot is taken after the first save and the second ChangeLang, so it compares only
    // the effect of the repeated save.
    auto before = Snapshot(f.root.Path("userdata"));
    ASSERT_FALSE(SaveSettingsForm(f.panel, Fill(), "Default"));
    EXPECT_EQ(Snapshot(f.root.Path("userdata")), before);
}

// One field case: a label for failure messages, a change to the form, the INI key to look up, and
// the whole line expected after saving.
struct FieldCase {
    const char* name;
    std::function<void(SettingsForm&, const Panel&)> change;
    const char* key;
    const char* line;
};

TEST_F(SettingsFormTest, WritesEachFieldInItsForm) {
    const FieldCase cases[] = {
        {"start minimum", [](SettingsForm& f, const Panel&) { f.start = "3"; }, "start", "start=5"},
        {"start", [](SettingsForm& f, const Panel&) { f.start = " 45 "; }, "start", "start=45"},
        {"commas", [](SettingsForm& f, const Panel&) { f.ip = "192,168,0,10"; }, "ip",
         "ip=\"192.168.0.10\""},
        {"localhost", [](SettingsForm& f, const Panel&) { f.ip = "localhost"; }, "ip",
         "ip=\"127.0.0.1\""},
        {"any", [](SettingsForm& f, const Panel&) { f.ip = "0.0.0.0"; }, "ip", "ip=\"*\""},
        {"all item", [](SettingsForm& f, const Panel& p) { f.ip = p.Var("sv265"); }, "ip",
         "ip=\"*\""},
        {"browser off",
         [](SettingsForm& f, const Panel&) {
             f.sbrowser = false;
             f.browser = "";
         },
         "browser", "browser=\"\""},
        {"browser empty",
         [](SettingsForm& f, const Panel&) {
             f.sbrowser = true;
             f.browser = "";
         },
         "sbrowser", "sbrowser=0"},
        {"editor",
         [](SettingsForm& f, const Panel&) {
             f.stext = true;
             f.textred = "/usr/bin/ed";
         },
         "stext", "stext=1"},
        {"mysql none", [](SettingsForm& f, const Panel&) { f.mysql.index = 0; }, "mysql_driver",
         "mysql_driver=none"},
        // The profile's line already reads "domains", so it stays as it was.
        {"empty web folder", [](SettingsForm& f, const Panel&) { f.webdir = " "; }, "webdir",
         "webdir=\"domains\""},
        {"web folder slash", [](SettingsForm& f, const Panel&) { f.webdir = "www\\"; }, "webdir",
         "webdir=\"www\""},
        {"charset not set", [](SettingsForm& f, const Panel&) { f.httpcharset = 0; }, "httpcharset",
         "httpcharset=notset"},
        {"allow", [](SettingsForm& f, const Panel&) { f.localOnly = false; }, "allow", "allow=1"},
        {"line break", [](SettingsForm& f, const Panel&) { f.emformat = "a\nb=c"; }, "emformat",
         "emformat=\"a b=c\""},
    };
    for (const FieldCase& c : cases) {
        // A fresh fixture per case keeps one case's saved change from showing up in the next one's
        // line.
        test::ProfileFixture fresh;
        // No site names are needed, since only INI lines are checked.
        SettingsForm form = FillSettingsForm(fresh.panel, {});
        c.change(form, fresh.panel);
        ASSERT_FALSE(SaveSettingsForm(fresh.panel, form, "Default")) << c.name;
        std::string content = fresh.root.Read("userdata/profiles/Default.ini");
        // The key's whole line is compared, quotes included, so both the value and its quoting are
        // checked.
        EXPECT_EQ(LineOf(content, c.key), c.line) << c.name;
    }
}

TEST_F(SettingsFormTest, ARefusedSaveWritesNothingAndNamesTheField) {
    struct Case {
        std::function<void(SettingsForm&)> change;
        const char* label;
    };
    // Each case breaks one field, and the label is the text key expected after sv163 in the
    // refusal.
    const Case cases[] = {
        {[](SettingsForm& f) { f.webdir = "my*sites"; }, "sv81"},
        {[](SettingsForm& f) { f.maxmemcache = "64MB"; }, "sv235"},
        {[](SettingsForm& f) { f.cgiprocess = ""; }, "sv234"},
        {[](SettingsForm& f) { f.start = "3.5"; }, "sv233"},
        {[](SettingsForm& f) { f.maxrequests = "1e3"; }, "sv277"},
        {[](SettingsForm& f) { f.wait = "twenty"; }, "sv254"},
        {[](SettingsForm& f) { f.autowait = "x"; }, "sv240"},
    };
    // The snapshot covers the whole root, not only userdata, so a folder created by a save would
    // also show.
    const auto before = Snapshot(f.root.Dir());
    for (const Case& c : cases) {
        SettingsForm form = Fill();
        // Valid changes to a port and the domain list go with every bad field, so the final
        // snapshot also shows that these were not written.
        form.ports[3] = "9999";  // a change that would be written
        form.domains.push_back({"new.test", "/new"});
        c.change(form);
        auto error = SaveSettingsForm(f.panel, form, "Default");
        ASSERT_TRUE(error) << c.label;
        // The message is the sv163 text, a newline, then the bad field's label text.
        EXPECT_EQ(error->message, f.panel.Var("sv163") + "\n" + f.panel.Var(c.label));
    }
    EXPECT_EQ(Snapshot(f.root.Dir()), before);
}

}  // namespace
}  // namespace vantorel
