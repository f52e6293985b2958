#include "platform/shell_link.h"

#include <gtest/gtest.h>

#include "support/shell_link_maker.h"

namespace vantorel {
namespace {

TEST(ShellLink, TargetArgumentsAndWorkingFolder) {
    for (bool unicode : {false, true}) {
        const std::string bytes = test::MakeShellLink("C:\\Program Files\\Tool\\tool.exe", unicode,
                                                      "--fast \"a b\"", "C:\\Work");
        const auto link = ParseShellLink(bytes, "CP1252");
        ASSERT_TRUE(link) << unicode;
        EXPECT_EQ(link->target, "C:\\Program Files\\Tool\\tool.exe");
        EXPECT_EQ(link->arguments, "--fast \"a b\"");
        EXPECT_EQ(link->workingDir, "C:\\Work");
    }
    const auto bare = ParseShellLink(test::MakeShellLink("/opt/tool", false), "CP1252");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->target, "/opt/tool");
    EXPECT_EQ(bare->arguments, "");
}

// Links from Windows machines: a path stored only in the writer's code page comes out as UTF-8,
// and a terminator counted into a text (as Wine writes them) is not part of it.
TEST(ShellLink, CodePagePathsAndCountedTerminators) {
    struct Case {
        std::string storedTarget;
        std::string codePage;
        std::string arguments;
        std::string target;
        std::string expectedArguments;
    };
    const Case cases[] = {
        {"C:\\\xD1\xE0\xE9\xF2\xFB\\tool.exe", "CP1251", "-x",
         "C:\\\xD0\xA1\xD0\xB0\xD0\xB9\xD1\x82\xD1\x8B\\tool.exe", "-x"},
        {"C:\\Caf\xE9\\tool.exe", "CP1252", std::string("--go\0", 5), "C:\\Caf\xC3\xA9\\tool.exe",
         "--go"},
        {"C:\\tool.exe", "CP1252", std::string("\0", 1), "C:\\tool.exe", ""},
    };
    for (const Case& c : cases) {
        const auto link =
            ParseShellLink(test::MakeShellLink(c.storedTarget, false, c.arguments), c.codePage);
        ASSERT_TRUE(link) << c.target;
        EXPECT_EQ(link->target, c.target);
        EXPECT_EQ(link->arguments, c.expectedArguments) << c.target;
    }
}

TEST(ShellLink, DamagedOrForeignFilesGiveNothing) {
    EXPECT_FALSE(ParseShellLink("", "CP1252"));
    EXPECT_FALSE(ParseShellLink("[Desktop Entry]\nExec=sh\n", "CP1252"));
    const std::string bytes = test::MakeShellLink("C:\\Tool\\tool.exe", true, "-x", "C:\\");
    // Every cut of a real link is read without running past its end.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto link = ParseShellLink(std::string_view(bytes).substr(0, length), "CP1252");
        if (link) {
            EXPECT_EQ(link->target, "C:\\Tool\\tool.exe") << length;
        }
    }
    std::string wrongClass = bytes;
    wrongClass[5] = 'X';
    EXPECT_FALSE(ParseShellLink(wrongClass, "CP1252"));
}

}  // namespace
}  // namespace vantorel
