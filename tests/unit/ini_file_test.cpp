/*
 * Tests IniFile reading and WriteIniString writing. Reads go through Load, which writes the given
 * text to a.ini and loads it. Section and key names match in any case, values are trimmed and lose
 * a quote pair that encloses them, only the first section of a name counts, numbers must be plain
 * decimals, and values stop at 2047 characters. Write cases compare whole files before and after,
 * and also check that no temporary file stays, that the file mode is kept and that a missing
 * folder gives false.
 */
#include "core/settings/ini_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_root.h"

namespace vantorel {
namespace {

using test::TempRoot;

class IniFileTest : public ::testing::Test {
  protected:
    // Each call overwrites a.ini and loads it afresh.
    IniFile Load(const std::string& content) { return IniFile::Load(root.Write("a.ini", content)); }
    TempRoot root;
};

TEST_F(IniFileTest, ReadsWithThePrivateProfileRules) {
    // CRLF line ends throughout; the line without "=" is ignored and the second [MAIN] section is
    // not read.
    IniFile ini = Load(
        "; comment\r\n"
        "[Main]\r\n"
        "Profile = \"Default\"\r\n"
        "  port=   8080  \r\n"
        "quoted=\" spaced \"\r\n"
        "inner=a\"b\"\r\n"
        "eq=a=b\r\n"
        "malformed line\r\n"
        "hex=0x10\r\n"
        "word=abc\r\n"
        "[other]\r\n"
        "port=1\r\n"
        "[MAIN]\r\n"
        "late=1\r\n");
    EXPECT_EQ(ini.ReadString("main", "PROFILE", "x"), "Default");
    EXPECT_EQ(ini.ReadString("MAIN", "port", "x"), "8080");
    // Surrounding quotes go only when they enclose the whole trimmed value; inner starts with a,
    // so its quotes stay.
    EXPECT_EQ(ini.ReadString("main", "quoted", "x"), " spaced ");
    EXPECT_EQ(ini.ReadString("main", "inner", "x"), "a\"b\"");
    // The key ends at the first "=", so the rest, a=b, is the value.
    EXPECT_EQ(ini.ReadString("main", "eq", "x"), "a=b");
    EXPECT_EQ(ini.ReadString("main", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("nosection", "port", "dflt"), "dflt");
    // A second section of the same name is not looked at.
    EXPECT_EQ(ini.ReadString("main", "late", "dflt"), "dflt");
    // Numbers are strict decimals: a hexadecimal value reads as the default.
    EXPECT_EQ(ini.ReadInteger("main", "hex", 3), 3);
    // A value that is not a number reads as the default.
    EXPECT_EQ(ini.ReadInteger("main", "word", 7), 7);
    EXPECT_EQ(ini.ReadInteger("main", "missing", 60), 60);
    EXPECT_FALSE(ini.ReadBool("main", "hex", false));
    auto section = ini.ReadSection("MAIN");
    // Seven entries: Profile, port, quoted, inner, eq, hex and word; the malformed line and the
    // later [MAIN] add none, and ReadSection gives values raw, quotes included.
    ASSERT_EQ(section.size(), 7u);
    EXPECT_EQ(section[0], (std::pair<std::string, std::string>{"Profile", "\"Default\""}));
}

TEST_F(IniFileTest, CutsValuesAt2047Characters) {
    std::string longValue(3000, 'x');
    std::string cyrillic;
    for (int i = 0; i < 3000; ++i)
        cyrillic += "\xD0\xAF";
    IniFile ini = Load("[s]\nk=\"" + longValue + "\"\nu=" + cyrillic + "\n");
    EXPECT_EQ(ini.ReadString("s", "k", ""), std::string(2047, 'x'));
    // Characters, not bytes: a two-byte letter is never cut in half.
    EXPECT_EQ(ini.ReadString("s", "u", ""), cyrillic.substr(0, 2 * 2047));
}

TEST_F(IniFileTest, MissingFileReadsEmptyAndUnreadableFileSaysWhy) {
    // A missing file is no error: Exists is false, Error is empty and reads return their defaults.
    IniFile missing = IniFile::Load(root.Path("none.ini"));
    EXPECT_FALSE(missing.Exists());
    EXPECT_TRUE(missing.Error().empty());
    EXPECT_EQ(missing.ReadString("main", "k", "d"), "d");

    // A folder in the file's place cannot be read, whoever runs the test.
    std::filesystem::create_directories(root.Path("locked.ini"));
    IniFile locked = IniFile::Load(root.Path("locked.ini"));
    // The error names the path it could not read.
    EXPECT_NE(locked.Error().find("locked.ini"), std::string::npos);
}

// An empty before means no file is written first, so the write must create it; after is the whole
// expected file.
struct WriteCase {
    const char* name;
    std::string before;
    std::string section, key, value;
    std::string after;
};

// gtest prints a parameter with this, so a failing case shows its name.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.name;
}

class IniWriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(IniWriteTest, ChangesOnlyWhatItMust) {
    TempRoot root;
    const WriteCase& c = GetParam();
    std::string path = root.Path("w.ini");
    if (!c.before.empty()) root.Write("w.ini", c.before);
    ASSERT_TRUE(WriteIniString(path, c.section, c.key, c.value));
    EXPECT_EQ(root.Read("w.ini"), c.after);
    // No temporary file is left behind.
    auto files = std::distance(std::filesystem::directory_iterator(root.Dir()),
                               std::filesystem::directory_iterator());
    EXPECT_EQ(files, 1);
}

// Keys and sections match in any case; a replaced line becomes key=value in the caller's spelling,
// losing its indent and trailing comment but keeping its CRLF; a new key follows the section's
// last entry, before the blank line; a line end is added to an unterminated last line only when
// something is appended after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniWriteTest,
    ::testing::Values(
        WriteCase{"ReplacesTheKeyAndKeepsEveryOtherByte",
                  "; my notes\r\n[main]\r\n  Profile = \"Old\"  ; x\r\nlang=English\r\n\r\n"
                  "[other]\r\nprofile=keep\r\n",
                  "MAIN", "profile", "\"New\"",
                  "; my notes\r\n[main]\r\nprofile=\"New\"\r\nlang=English\r\n\r\n"
                  "[other]\r\nprofile=keep\r\n"},
        WriteCase{"AddsAMissingKeyAfterTheSectionsLastEntry",
                  "[main]\nlang=English\n\n[other]\nx=1\n", "main", "key", "ABC",
                  "[main]\nlang=English\nkey=ABC\n\n[other]\nx=1\n"},
        WriteCase{"AddsAMissingSectionAtTheEnd", "[main]\nlang=English", "ports", "httpport", "80",
                  "[main]\nlang=English\n[ports]\nhttpport=80\n"},
        WriteCase{"CreatesAMissingFile", "", "main", "key", "1", "[main]\nkey=1\n"},
        WriteCase{"KeyOnTheLastLineWithoutLineEnd", "[main]\nkey=1", "main", "key", "2",
                  "[main]\nkey=2"},
        WriteCase{"AddsToALastSectionWithoutLineEnd", "[main]\nkey=1", "main", "other", "2",
                  "[main]\nkey=1\nother=2\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IniWrite, KeepsTheFileModeAndFailsCleanlyInAMissingFolder) {
    TempRoot root;
    std::string path = root.Write("m.ini", "[main]\nk=1\n");
    // Owner read and write plus group read, so the check below can tell whether the write reset
    // the mode.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    ASSERT_TRUE(WriteIniString(path, "main", "k", "2"));
    // Checked only where test::HasFileModes holds.
    if (test::HasFileModes()) {
        EXPECT_EQ(std::filesystem::status(path).permissions(),
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                      std::filesystem::perms::group_read);
    }
    // A path inside folders that do not exist gives false.
    EXPECT_FALSE(WriteIniString(root.Path("no/such/dir/x.ini"), "main", "k", "1"));
}

}  // namespace
}  // namespace vantorel
