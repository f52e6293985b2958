/*
 * Tests link loading and menu building. The fixture loads settings and language into a test panel
 * and writes a links file or a progs folder under a temporary root. It then calls LoadLinks or
 * ProgramsBlock to fill a LinkTables and compares the rendered tree with golden text files.
 * OneSiteIcon gives a cached icon to one target only. ResolveLink is checked on its own against a
 * table of targets and the command each should give. Each TEST_F builds a new fixture, so the
 * tables start empty and only showswitch is preset.
 */
#include "core/desk/links.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/shell_link_maker.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

// A cache that has an icon for one site only.
class OneSiteIcon : public LinkIcons {
  public:
    std::string CachedIcon(const Panel&, const std::string& target) const override {
        return target == "https://cached.example/" ? "CACHE/cached.ico" : "";
    }
};

struct LinksTest : ::testing::Test {
    // Settings and language are loaded before showswitch is set, so every test starts with that
    // switch on unless it sets it again, as LinksFileLines does before its last golden check.
    LinksTest() {
        LoadSettings(f.panel);
        LoadLanguage(f.panel);
        Set("showswitch", "1");
    }
    void Set(const std::string& key, const std::string& value) {
        f.panel.Settings.SetVar(key, value);
    }
    // Writes a tiny shell script and sets mode 0755 so the programs scan finds a runnable file;
    // the full path is returned for Exec lines and shortcuts.
    std::string Program(const std::string& relative) {
        const std::string path = f.root.Write(relative, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
        return path;
    }
    // The tree with the temporary root folder's path written as ROOT, its paths with '/'.
    std::string Tree(const std::vector<MenuEntry>& entries) {
        return ReplaceAll(ReplaceAll(MenuTreeText(entries), "\\", "/"), f.root.Dir(), "ROOT");
    }
    // VANTOREL_UPDATE_GOLDEN=1 rewrites the expected file instead. Where made-up shortcuts are
    // not shortcuts, the tree is expected without them.
    void ExpectGolden(const std::vector<MenuEntry>& entries, const std::string& name) {
        // The expected file is read from, and with the environment variable rewritten in, the
        // source tree, not the build folder.
        const std::string path = std::string(VANTOREL_SOURCE_DIR) + "/tests/golden/menu/" + name;
        if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
            std::ofstream(path, std::ios::binary) << Tree(entries);
            return;
        }
        std::string expected;
        // Example: a golden line ending in "-> run shortcut" is dropped from the expectation where
        // made-up shortcuts are not read, so one golden file serves every platform.
        for (const std::string& line : TextLines(test::ReadFile(path))) {
            if (test::ReadsMadeUpShortcuts() || !line.ends_with("-> run shortcut"))
                expected += line + "\n";
        }
        // Streaming the name makes a failure say which golden file differed.
        EXPECT_EQ(Tree(entries), expected) << name;
    }
    test::PanelFixture f;
    LinkTables tables;
    OneSiteIcon icons;
};

TEST_F(LinksTest, LinksFileLines) {
    f.root.Write("docs/readme.txt", "x");
    // Lines with two or four fields, the empty target and the empty caption are not listed.
    // "Semi;colon" is missing too: its quoted semicolon still splits the line into four fields.
    f.root.Write("userdata/profiles/Default_links.txt",
                 "\"Docs\";\"-\";\"%sprogdir%/docs\"\n"
                 "Readme;-;%sprogdir%/docs/readme.txt\n"
                 "Two;fields\n"
                 "Four;fields;a;b\n"
                 "\"Semi;colon\";Tools;https://split.example/\n"
                 "Empty;Tools;\"\"\n"
                 ";Tools;https://noname.example/\n"
                 "  Tom & Jerry ; Fun & Games ; https://cartoons.example/  \n"
                 "\"Say \"\"hi\"\"\";Tools;https://hi.example/\n"
                 "Dup;Tools;https://one.example/\n"
                 "Cached;backups;https://cached.example/\n"
                 "Run;backups;%sprogdir%/docs/readme.txt#--flag\n"
                 "Dup;Tools;https://two.example/\n"
                 "-;-;https://unused.example/\n");
    LoadLinks(f.panel, tables);

    std::string categories;
    // Renders each category and its names as "category: [name] [name]" so the whole table is
    // checked in one comparison.
    for (const auto& [category, names] : tables.LinkCategories) {
        categories += category + ":";
        for (const std::string& name : names)
            categories += " [" + name + "]";
        categories += "\n";
    }
    // Sorted without regard to case; "&" doubled; a repeated name listed again.
    EXPECT_EQ(categories,
              "-: [Docs] [Readme] [-]\n"
              "backups: [Cached] [Run]\n"
              "Fun && Games: [Tom && Jerry]\n"
              "Tools: [Say \"hi\"] [Dup] [Dup]\n");
    // Shows %sprogdir% expanded to the root folder and the surrounding quotes removed from the
    // target.
    EXPECT_EQ(tables.LinkTargets.GetVar("Docs"), f.root.Path("docs"));
    // Both Dup lines are listed, but the later target replaces the earlier one in LinkTargets.
    EXPECT_EQ(tables.LinkTargets.GetVar("Dup"), "https://two.example/");
    // An empty quoted target leaves no entry at all.
    EXPECT_FALSE(tables.LinkTargets.IsSet("Empty"));

    // The favorite, showfvr and showswitch settings each change the block's layout, so each
    // combination has its own golden file.
    Set("favorite", "1");
    ExpectGolden(LinksSitesBlock(f.panel, tables, icons), "links_sites.txt");
    Set("favorite", "0");
    Set("showfvr", "0");
    ExpectGolden(FavouritesBlock(f.panel, tables, icons), "favourites_menu.txt");
    Set("showfvr", "1");
    Set("showswitch", "0");
    ExpectGolden(FavouritesBlock(f.panel, tables, icons), "favourites_top.txt");
}

// The menu looks a link up by its trimmed caption: blanks inside the quotes must not stay.
TEST_F(LinksTest, AQuotedNameWithBlanksIsStoredTrimmed) {
    f.root.Write("userdata/profiles/Default_links.txt",
                 "\" Quoted \";\" Tools \";\" https://q.example/ \"\n");
    LoadLinks(f.panel, tables);
    EXPECT_EQ(tables.LinkTargets.GetVar("Quoted"), "https://q.example/");
    // Exactly one category, under the trimmed name, shows the quotes were stripped before
    // trimming.
    ASSERT_EQ(tables.LinkCategories.size(), 1u);
    EXPECT_EQ(tables.LinkCategories[0].first, "Tools");
}

TEST_F(LinksTest, NoLinksFileGivesNoFavourites) {
    LoadLinks(f.panel, tables);
    EXPECT_TRUE(tables.LinkCategories.empty());
    Set("showfvr", "0");
    // Without Default_links.txt, and with showfvr off, the favourites block yields no entries.
    EXPECT_TRUE(FavouritesBlock(f.panel, tables, icons).empty());
}

TEST_F(LinksTest, ProgramsTree) {
    // This program is later looked up as "Foo" (see the last checks), so the folder's Portable
    // suffix does not appear in its name.
    Program("progs/_Internet/FooPortable/FooPortable");
    Program("progs/_Internet/Bar/Bar");
    // The first line of osinit.txt becomes Bar's name, with "&" doubled, as the ProgramPaths
    // lookup of "Bar && Co" shows.
    f.root.Write("progs/_Internet/Bar/osinit.txt", "Bar & Co\nsecond line\n");
    // A folder without a program still gets an entry, its path built as folder/folder name.
    f.root.Write("progs/_Internet/Missing/readme.txt", "no program");
    const std::string editor = Program("progs/Tools/ed/ed");
    f.root.Write("progs/Tools/Editor.desktop",
                 "[Desktop Entry]\nType=Application\nName=Text & Code\nName[de]=Texte\nExec=\"" +
                     editor + "\" --new %U\nIcon=accessories-text-editor\n");
    // An icon file that is not there gives way to the program's own icon.
    f.root.Write("progs/Tools/Lost.desktop",
                 "[Desktop Entry]\nExec=" + editor + "\nIcon=" + f.root.Path("lost.png") + "\n");
    // The Exec target does not exist, so this entry must not reach ShortcutPaths.
    f.root.Write("progs/Tools/Gone.desktop", "[Desktop Entry]\nExec=" + f.root.Path("gone") + "\n");
    f.root.Write("progs/Tools/Win.lnk", test::MakeShellLink(editor, true));
    f.root.Write("progs/Tools/Shouting.LNK", test::MakeShellLink(editor, false));
    f.root.Write("progs/Empty/nothing.txt", "x");
    const std::string toolExe = Program("progs/Default/Tool/Tool");
    // A Tool64 subfolder holding a program of the same name is the 64-bit build that ProgramLaunch
    // prefers below.
    Program("progs/Default/Tool/Tool64/Tool");
    f.root.Write("progs/Default/Term.desktop", "[Desktop Entry]\nExec=" + toolExe + " --term\n");

    Set("showprogs", "0");
    // showprogs 0 and 1 give different layouts, checked against programs_menu.txt and
    // programs_top.txt.
    ExpectGolden(ProgramsBlock(f.panel, tables, "en"), "programs_menu.txt");
    EXPECT_EQ(test::Slashed(tables.ProgramPaths.GetVar("Missing")),
              f.root.Path("progs/_Internet/Missing/Missing"));
    EXPECT_EQ(test::Slashed(tables.ProgramPaths.GetVar("Bar && Co")),
              f.root.Path("progs/_Internet/Bar/Bar"));
    // Windows reads only the links its shell made (tests/windows has those).
    if (test::ReadsMadeUpShortcuts()) {
        EXPECT_EQ(tables.ShortcutPaths.GetVar("Win"), f.root.Path("progs/Tools/Win.lnk"));
        EXPECT_EQ(tables.ShortcutPaths.GetVar("Text && Code"),
                  f.root.Path("progs/Tools/Editor.desktop"));
        // A desktop entry is named in the menu's language where it has a name in it.
        ProgramsBlock(f.panel, tables, "de");
        EXPECT_EQ(tables.ShortcutPaths.GetVar("Texte"), f.root.Path("progs/Tools/Editor.desktop"));
    }
    EXPECT_FALSE(tables.ShortcutPaths.IsSet("Gone"));
    // The upper-case extension is not taken as a shortcut under its file name.
    EXPECT_FALSE(tables.ShortcutPaths.IsSet("Shouting.LNK"));

    Set("showprogs", "1");
    ExpectGolden(ProgramsBlock(f.panel, tables, "en"), "programs_top.txt");

    // The 64-bit build beside a program is started on a 64-bit system.
    const LaunchOptions tool = ProgramLaunch(f.panel, tables.ProgramPaths.GetVar("Tool"));
    EXPECT_EQ(test::Slashed(tool.program), f.root.Path("progs/Default/Tool/Tool64/Tool"));
    EXPECT_EQ(test::Slashed(tool.workDir), f.root.Path("progs/Default/Tool/Tool64"));
    // Foo has no 64-bit subfolder, so its own program and folder are used.
    const LaunchOptions foo = ProgramLaunch(f.panel, tables.ProgramPaths.GetVar("Foo"));
    EXPECT_EQ(test::Slashed(foo.program), f.root.Path("progs/_Internet/FooPortable/FooPortable"));
    EXPECT_EQ(test::Slashed(foo.workDir), f.root.Path("progs/_Internet/FooPortable"));
}

// Both with no progs folder and with a category holding only a non-program file, the block is
// empty: an empty category adds nothing.
TEST_F(LinksTest, NoProgramsFolderGivesNoProgramsMenu) {
    Set("showprogs", "0");
    EXPECT_TRUE(ProgramsBlock(f.panel, tables, "en").empty());
    f.root.Write("progs/Empty/nothing.txt", "x");
    EXPECT_TRUE(ProgramsBlock(f.panel, tables, "en").empty());
}

TEST_F(LinksTest, WhatOpeningALinkDoes) {
    const std::string file = f.root.Write("bin/tool", "x");
    using Kind = LinkCommand::Kind;
    // Each row gives a target, the kind ResolveLink must report, the target it must keep, and the
    // parameters split off after "#". The URL row shows the scheme is matched whatever its case.
    // The last two rows show that a missing file before "#" and a second "#" both give Nothing
    // with an empty target.
    const struct {
        std::string target;
        Kind kind;
        std::string shown;
        std::string parameters;
    } cases[] = {
        {f.root.Path("bin"), Kind::Folder, f.root.Path("bin"), ""},
        {file, Kind::File, file, ""},
        {"HTTPS://example.org/", Kind::Url, "HTTPS://example.org/", ""},
        {"mailto:me@example.org", Kind::Document, "mailto:me@example.org", ""},
        {"notepad", Kind::Command, "notepad", ""},
        {file + "#--open a b", Kind::Parameters, file, "--open a b"},
        {f.root.Path("none") + "#x", Kind::Nothing, "", ""},
        {file + "#a#b", Kind::Nothing, "", ""},
    };
    for (const auto& c : cases) {
        const LinkCommand command = ResolveLink(c.target);
        EXPECT_EQ(command.kind, c.kind) << c.target;
        EXPECT_EQ(command.target, c.shown) << c.target;
        EXPECT_EQ(command.parameters, c.parameters) << c.target;
    }
}

}  // namespace
}  // namespace vantorel
