/*
 * Tests the editors behind the profile's side lists, covering aliases, domains, cron jobs, FTP
 * users, links and autostart programs. It also tests the pickers that turn chosen paths into
 * placeholders, and the removal of domain folders. Each Add function takes the rows and returns an
 * AddOutcome: kind is Added or Ignored, message holds the refusal text, and row is where the new
 * row landed. A refusal is either a bare text or a Label, meaning sv163 text, the platform line
 * end and the field's text.
 */
#include "core/settings/side_list_editors.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/text.h"
#include "support/profile_fixture.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

class SideListEditorsTest : public ::testing::Test {
  protected:
    std::string Text(const char* key) { return f.panel.Var(key); }
    std::string Label(const char* key) {
        // The line end comes from the OS constants, so the expected text matches on each platform.
        return Text("sv163") + f.os.Constants().lineEnd + Text(key);
    }
    test::ProfileFixture f;
    Panel& panel = f.panel;
};

TEST_F(SideListEditorsTest, AliasEditor) {
    std::vector<ListRow> rows;
    // With the last flag false the alias is ignored, and a blank alias is ignored too. Neither
    // case is refused with a message.
    EXPECT_EQ(AddAlias(panel, rows, "www.shop.test", "shop.test", false).kind, AddOutcome::Ignored);
    EXPECT_EQ(AddAlias(panel, rows, "  ", "shop.test", true).kind, AddOutcome::Ignored);
    // An alias equal to its own site is refused with the sv160 text.
    EXPECT_EQ(AddAlias(panel, rows, "shop.test", "shop.test", true).message, Text("sv160"));
    // An underscore in the alias and a slash in the site name are refused with different labels.
    EXPECT_EQ(AddAlias(panel, rows, "www_shop", "shop.test", true).message, Label("sv59"));
    EXPECT_EQ(AddAlias(panel, rows, "x.test", "shop/test", true).message, Label("sv60"));
    // Surrounding blanks are trimmed before the row is stored.
    AddOutcome added = AddAlias(panel, rows, " *.shop.test ", "shop.test", true);
    EXPECT_EQ(added.kind, AddOutcome::Added);
    EXPECT_EQ(rows, (std::vector<ListRow>{{"*.shop.test", "shop.test"}}));
    // The same alias again, in another letter case or quoted, is a duplicate.
    EXPECT_EQ(AddAlias(panel, rows, "*.shop.test", "shop.test", true).message, Text("sv164"));
    // a.test lands at row 1, after *.shop.test, because "*" orders before letters.
    EXPECT_EQ(AddAlias(panel, rows, "a.test", "shop.test", true).row, 1u);
    rows.push_back({"\"www.shop.test\"", "shop.test"});
    // The duplicate check spans every site's rows and ignores both quotes and letter case.
    EXPECT_EQ(AddAlias(panel, rows, "WWW.shop.test", "x.test", true).message, Text("sv164"));
}

TEST_F(SideListEditorsTest, DomainEditor) {
    std::vector<ListRow> rows = {{"b.test", "/b"}};
    struct Case {
        const char *domain, *folder;
        std::string message;
    };
    // Names shaped like IP addresses get sv211. A leading hyphen or dot, or an underscore, gets
    // sv79. A blank in the folder gets sv175, and an existing domain in another letter case gets
    // sv208.
    const Case refused[] = {
        {"192.168.1.1", "/ip", Text("sv211")}, {"1-2.3", "/ip", Text("sv211")},
        {"-site.local", "/s", Label("sv79")},  {".site.local", "/s", Label("sv79")},
        {"site_local", "/s", Label("sv79")},   {"site.local", "/my site", Label("sv175")},
        {"B.TEST", "/other", Text("sv208")},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(AddDomain(panel, rows, c.domain, c.folder).message, c.message) << c.domain;
    }
    EXPECT_EQ(AddDomain(panel, rows, "", "/x").kind, AddOutcome::Ignored);
    AddOutcome added = AddDomain(panel, rows, "a.test", "/a.test/public_html");
    EXPECT_EQ(added.kind, AddOutcome::Added);
    // a.test is placed before b.test, so it lands at row 0.
    EXPECT_EQ(added.row, 0u);
    EXPECT_EQ(rows.size(), 2u);
}

TEST_F(SideListEditorsTest, CronEditorJoinsAndSplitsTheSchedule) {
    std::vector<ListRow> rows;
    AddOutcome added =
        AddCronJob(panel, rows, {"*/5", "*", "*", "*", "1-5"}, "php %sitedir%/job.php");
    ASSERT_EQ(added.kind, AddOutcome::Added);
    // The five schedule fields are joined with single blanks into the first column, and
    // SplitCronSchedule undoes this.
    EXPECT_EQ(rows[0], (ListRow{"*/5 * * * 1-5", "php %sitedir%/job.php"}));
    EXPECT_EQ(SplitCronSchedule(rows[0][0]), (CronSchedule{"*/5", "*", "*", "*", "1-5"}));
    // Fewer than five fields give no schedule at all.
    EXPECT_FALSE(SplitCronSchedule("* * *"));
    // A semicolon or a line break in the command would break the list line, so both are refused.
    EXPECT_EQ(AddCronJob(panel, rows, {"0", "1", "*", "*", "*"}, "a; b").message, Label("sv148"));
    EXPECT_EQ(AddCronJob(panel, rows, {"0", "1", "*", "*", "*"}, "a\nb").message, Label("sv148"));
    // An empty field, or a weekday given as a name, is refused with that field's own label.
    EXPECT_EQ(AddCronJob(panel, rows, {"0", "", "*", "*", "*"}, "x").message, Label("cron_hour"));
    EXPECT_EQ(AddCronJob(panel, rows, {"0", "1", "*", "*", "mon"}, "x").message,
              Label("cron_weekday"));
    // What the cron program would skip is refused, naming the field and its values.
    const std::string eol = f.os.Constants().lineEnd;
    // The refused cases cover an out-of-range value, a huge step, a stray "*" prefix, day 0, a
    // bare hyphen, an open range and a reversed range 5-1.
    const std::pair<CronSchedule, std::string> refused[] = {
        {{"99", "*", "*", "*", "*"}, Text("cron_minute") + " (0-59)"},
        {{"59/2147483647", "*", "*", "*", "*"}, Text("cron_minute") + " (0-59)"},
        {{"*", "*1", "*", "*", "*"}, Text("cron_hour") + " (0-23)"},
        {{"*", "*", "0", "*", "*"}, Text("cron_day") + " (1-31)"},
        {{"*", "*", "*", "-", "*"}, Text("cron_month") + " (1-12)"},
        {{"*", "*", "*", "1-*", "*"}, Text("cron_month") + " (1-12)"},
        {{"*", "*", "*", "*", "5-1"}, Text("cron_weekday") + " (0-7)"},
    };
    for (const auto& [schedule, field] : refused) {
        EXPECT_EQ(AddCronJob(panel, rows, schedule, "x").message, Text("cron_field") + eol + field)
            << schedule[0] << " " << schedule[1];
    }
    // None of the refused jobs reached the rows.
    EXPECT_EQ(rows.size(), 1u);
    // No duplicate test: the same job twice is two rows.
    AddCronJob(panel, rows, {"*/5", "*", "*", "*", "1-5"}, "php %sitedir%/job.php");
    EXPECT_EQ(rows.size(), 2u);
}

TEST_F(SideListEditorsTest, FtpUserEditor) {
    std::vector<ListRow> rows;
    // An entry with no folder gets sv161, a blank in the name gets sv43, and a semicolon in the
    // password gets sv46.
    EXPECT_EQ(AddFtpUser(panel, rows, {true, "bob", "", true, ""}).message, Text("sv161"));
    EXPECT_EQ(AddFtpUser(panel, rows, {true, "bo b", "", true, "/x"}).message, Label("sv43"));
    EXPECT_EQ(AddFtpUser(panel, rows, {true, "bob", "p;w", true, "/x"}).message, Label("sv46"));
    ASSERT_EQ(AddFtpUser(panel, rows, {false, "bob", "", false, "%sitedir%/a/"}).kind,
              AddOutcome::Added);
    // A disabled entry writes ".", an empty password writes "-", and read-only writes "ro".
    EXPECT_EQ(rows[0], (ListRow{".", "bob", "-", "ro", "%sitedir%/a/"}));
    // User names are compared without regard to letter case.
    EXPECT_EQ(AddFtpUser(panel, rows, {true, "BOB", "x", true, "/y"}).message, Text("sv162"));

    // FtpUserFromRow turns "-" back into an empty password and "ro" back into readWrite false.
    FtpUserEntry back = FtpUserFromRow(rows[0]);
    EXPECT_EQ(back.password, "");
    EXPECT_FALSE(back.readWrite);
    EXPECT_FALSE(back.on);
    // Toggling flips the first column between "." and ":".
    ToggleFtpUser(rows[0]);
    EXPECT_EQ(rows[0][0], ":");
    ToggleFtpUser(rows[0]);
    EXPECT_EQ(rows[0][0], ".");
    ListRow empty = {".", "", "", "", ""};
    // A row with an empty user name is left unchanged.
    ToggleFtpUser(empty);
    EXPECT_EQ(empty[0], ".");
}

TEST_F(SideListEditorsTest, LinkAndAutostartEditors) {
    std::vector<ListRow> links;
    ASSERT_EQ(AddLink(panel, links, "Docs", "", "https://docs.test/").kind, AddOutcome::Added);
    // An empty second field is stored as "-".
    EXPECT_EQ(links[0], (ListRow{"Docs", "-", "https://docs.test/"}));
    EXPECT_EQ(AddLink(panel, links, "", "c", "t").message, Text("sv151"));
    EXPECT_EQ(AddLink(panel, links, "a", "c;d", "t").message, Label("sv149"));
    EXPECT_EQ(AddLink(panel, links, "a;b", "c", "t;u").message, Label("sv150"));
    EXPECT_EQ(AddLink(panel, links, "\"docs\"", "c", "t").message, Text("sv152"));
    // A line break would split the row in the list file.
    EXPECT_EQ(AddLink(panel, links, "Docs\nnew", "c", "t").message, Label("sv150"));
    EXPECT_EQ(AddLink(panel, links, "new", "c", "/a\r/b").message, Label("sv148"));
    // URLs need an icon whatever the case of their scheme, while a local program path does not.
    EXPECT_TRUE(LinkNeedsIcon(panel, "HTTPS://docs.test/"));
    EXPECT_FALSE(LinkNeedsIcon(panel, "/usr/bin/gimp"));
    // A cache file named by the URL's Md5Hex under userdata/iconcache means the icon is already
    // there.
    f.root.Write("userdata/iconcache/" + Md5Hex("https://docs.test/", false) + ".txt", "");
    EXPECT_FALSE(LinkNeedsIcon(panel, "https://docs.test/"));

    std::vector<ListRow> programs;
    // Paths are trimmed, a repeat is ignored, and /opt/a lands before /opt/b at row 0.
    EXPECT_EQ(AddAutostart(programs, " /opt/b ").kind, AddOutcome::Added);
    EXPECT_EQ(AddAutostart(programs, "/opt/b").kind, AddOutcome::Ignored);
    EXPECT_EQ(AddAutostart(programs, "/opt/a").row, 0u);
}

TEST_F(SideListEditorsTest, PickersTurnPathsIntoPlaceholders) {
    const std::string& root = panel.RootDir;
    // Paths under WebDir become %sitedir% and paths under the root become %progdir%, or
    // %realprogdir% when the flag is true. Other paths stay as given, and each folder gets a
    // trailing slash.
    EXPECT_EQ(PickedFolder(panel, panel.WebDir + "/site1", false), "%sitedir%/site1/");
    EXPECT_EQ(PickedFolder(panel, root + "/progs/x", false), "%progdir%/progs/x/");
    EXPECT_EQ(PickedFolder(panel, root + "/progs/x", true), "%realprogdir%/progs/x/");
    EXPECT_EQ(PickedFolder(panel, "/srv/ftp", false), "/srv/ftp/");
    // Programs get the %realprogdir% prefix but no trailing slash.
    EXPECT_EQ(PickedProgram(panel, root + "/progs/Ed/ed"), "%realprogdir%/progs/Ed/ed");

    // The folder is kept relative to WebDir, and the suggested domain is the last part of the
    // path.
    auto site = PickedDomain(panel, panel.WebDir + "/shop.test/public_html");
    ASSERT_TRUE(site);
    EXPECT_EQ(site->folder, "/shop.test/public_html");
    EXPECT_EQ(site->suggestedDomain, "public_html");
    EXPECT_FALSE(PickedDomain(panel, panel.WebDir));

    // A folder under the root becomes a relative name with no slash, one outside it stays
    // absolute, and the root itself is refused.
    EXPECT_EQ(PickedWebFolder(panel, root + "/www/"), "www");
    EXPECT_EQ(PickedWebFolder(panel, "/srv/www"), "/srv/www");
    EXPECT_FALSE(PickedWebFolder(panel, root));
}

TEST_F(SideListEditorsTest, RemovingALinkedDomainFolderKeepsItsTarget) {
    const std::string target = f.root.Write("elsewhere/project/index.php", "<?php");
    fs::create_directories(panel.WebDir);
    fs::create_directory_symlink(f.root.Path("elsewhere/project"), panel.WebDir + "/linked.test");
    f.root.Write("domains/plain.test/public_html/index.html", "x");

    f.root.Write("elsewhere/project/public_html/index.php", "<?php");
    // A link above the folder: nothing is deleted through it.
    EXPECT_FALSE(RemoveDomainFolder(panel, "/linked.test/public_html"));
    EXPECT_EQ(test::ReadFile(f.root.Path("elsewhere/project/public_html/index.php")), "<?php");
    EXPECT_TRUE(fs::is_symlink(panel.WebDir + "/linked.test"));

    // Removing the link deletes only the link, and the file it points to stays.
    EXPECT_TRUE(RemoveDomainFolder(panel, "/linked.test"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(panel.WebDir + "/linked.test")));
    EXPECT_EQ(test::ReadFile(target), "<?php");

    EXPECT_TRUE(RemoveDomainFolder(panel, "/plain.test"));
    EXPECT_FALSE(fs::exists(panel.WebDir + "/plain.test"));
    // A folder that does not exist counts as removed.
    EXPECT_TRUE(RemoveDomainFolder(panel, "/never-there"));

    // Nothing outside the web folder, nor the web folder itself, is deleted.
    EXPECT_FALSE(RemoveDomainFolder(panel, "/../elsewhere"));
    EXPECT_FALSE(RemoveDomainFolder(panel, "/"));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::exists(panel.WebDir));
}

}  // namespace
}  // namespace vantorel
