/*
 * Tests the semicolon-separated side-list format. ParseDelimited splits one line into a ListRow
 * and JoinDelimited writes one back. ReadSideList and SideListText do the same for whole files
 * according to SideListKind, and SortRows orders the rows. Fields are trimmed outside quotes, a
 * doubled quote inside quotes stands for one quote, and rows written by SideListText read back the
 * same.
 */
#include "core/settings/side_lists.h"

#include <gtest/gtest.h>

#include "support/test_root.h"

namespace vantorel {
namespace {

using test::TempRoot;

struct DelimitedCase {
    std::string line;
    ListRow fields;
};

TEST(SideListsTest, ParsesDelimitedLines) {
    // A trailing semicolon adds an empty last field, and a semicolon inside quotes stays part of
    // its field.
    const DelimitedCase cases[] = {
        {"a;b", {"a", "b"}},
        {"a;;b", {"a", "", "b"}},
        {"a;", {"a", ""}},
        {"\"two words\";x", {"two words", "x"}},
        {"\"say \"\"hi\"\"\";\"a;b\"", {"say \"hi\"", "a;b"}},
        // A blank outside quotes stays in its field: hand-written lines are not split by it.
        {"Issue tracker;Reference;http://x.test/a b",
         {"Issue tracker", "Reference", "http://x.test/a b"}},
        {"  a ;  b  ", {"a", "b"}},
        {"\xD1\x81\xD0\xB0\xD0\xB9\xD1\x82;-;https://x.test/",
         {"\xD1\x81\xD0\xB0\xD0\xB9\xD1\x82", "-", "https://x.test/"}},
    };
    for (const DelimitedCase& c : cases)
        EXPECT_EQ(ParseDelimited(c.line), c.fields) << c.line;
}

TEST(SideListsTest, JoinQuotesOnlyWhatNeedsIt) {
    // Fields with a blank, a quote, a semicolon or a tab are quoted, with inner quotes doubled.
    // Others, backslashes included, are written bare.
    EXPECT_EQ(JoinDelimited({"*/5 * * * 1-5", "php \"C:\\job.php\""}),
              "\"*/5 * * * 1-5\";\"php \"\"C:\\job.php\"\"\"");
    EXPECT_EQ(JoinDelimited({":", "user", "-", "rw", "%sitedir%\\a\\"}),
              ":;user;-;rw;%sitedir%\\a\\");
    EXPECT_EQ(JoinDelimited({"a;b", "", "tab\there"}), "\"a;b\";;\"tab\there\"");
    for (const ListRow& row : std::vector<ListRow>{{"a;b", "", "\"q\""}, {"x y", "z"}, {"", "k"}})
        EXPECT_EQ(ParseDelimited(JoinDelimited(row)), row);
}

TEST(SideListsTest, RoundTripThroughFiles) {
    TempRoot root;
    // A byte-order mark, CR LF, blank lines around and between, a row with an empty key.
    const std::string path = root.Write(
        "p_links.txt",
        "\xEF\xBB\xBF\r\n\"My site\";\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82\xD1\x8B;"
        "https://a.test/?q=1\r\n\r\nDocs;-;\"C:\\Program Files\\doc.exe\"\r\n\"\";-;orphan\r\n");
    // The BOM and blank lines are skipped, while the row with an empty key is still read, which
    // makes three rows.
    std::vector<ListRow> rows = ReadSideList(path, SideListKind::Links);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0],
              (ListRow{"My site", "\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82\xD1\x8B",
                       "https://a.test/?q=1"}));
    EXPECT_EQ(rows[1][2], "C:\\Program Files\\doc.exe");

    // Writing adds the BOM for links, uses the given line end, and drops the row whose key is
    // empty.
    const std::string text = SideListText(rows, SideListKind::Links, "\r\n");
    EXPECT_EQ(text,
              "\xEF\xBB\xBF\"My site\";\xD0\x9F\xD1\x80\xD0\xBE\xD0\xB5\xD0\xBA\xD1\x82\xD1\x8B;"
              "https://a.test/?q=1\r\nDocs;-;\"C:\\Program Files\\doc.exe\"\r\n");
    EXPECT_EQ(ReadSideList(root.Write("again.txt", text), SideListKind::Links),
              (std::vector<ListRow>{rows[0], rows[1]}));
}

TEST(SideListsTest, KeyColumnsAndAutostartLines) {
    // FTP users are keyed by the user, not the state column.
    std::vector<ListRow> users = {{":", "", "-", "rw", "/x"}, {".", "bob", "-", "ro", "/y"}};
    // The row with an empty user is dropped, even though its state column is filled.
    EXPECT_EQ(SideListText(users, SideListKind::FtpUsers, "\n"), ".;bob;-;ro;/y\n");
    // Autostart lines are paths kept whole, blanks and all, and no BOM outside the links list.
    TempRoot root;
    const std::string path = root.Write("a.txt", "/opt/my tools/run.sh\n\n/usr/bin/x\n");
    std::vector<ListRow> programs = ReadSideList(path, SideListKind::Autostart);
    EXPECT_EQ(programs, (std::vector<ListRow>{{"/opt/my tools/run.sh"}, {"/usr/bin/x"}}));
    EXPECT_EQ(SideListText(programs, SideListKind::Autostart, "\n"),
              "/opt/my tools/run.sh\n/usr/bin/x\n");
    // A missing file reads as an empty list.
    EXPECT_TRUE(ReadSideList(root.Path("missing.txt"), SideListKind::Cron).empty());
}

TEST(SideListsTest, SortsIgnoringCaseThenByTheWholeRow) {
    std::vector<ListRow> rows = {{"b.test", "/2"}, {"A.test", "/9"}, {"a.test", "/1"}};
    // Sorting by column 0 ignores case, so the tie between a.test and A.test is settled by the
    // rest of the row, /1 before /9.
    SortRows(rows, 0);
    EXPECT_EQ(rows, (std::vector<ListRow>{{"a.test", "/1"}, {"A.test", "/9"}, {"b.test", "/2"}}));
}

}  // namespace
}  // namespace vantorel
