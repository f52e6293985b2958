#include "platform/shell_link.h"

#include <gtest/gtest.h>

#include "support/shell_link_maker.h"

namespace vantorel {
namespace {

TEST(ShellLink, TargetArgumentsAndWorkingFolder) {
    for (bool unicode : {false, true}) {
        const std::string bytes = test::MakeShellLink("C:\\Program Files\\Tool\\tool.exe", unicode,
                                                      "--fast \"a b\"", "C:\\Work");
        const auto link = ParseShellLink(bytes);
        ASSERT_TRUE(link) << unicode;
        EXPECT_EQ(link->target, "C:\\Program Files\\Tool\\tool.exe");
        EXPECT_EQ(link->arguments, "--fast \"a b\"");
        EXPECT_EQ(link->workingDir, "C:\\Work");
    }
    const auto bare = ParseShellLink(test::MakeShellLink("/opt/tool", false));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->target, "/opt/tool");
    EXPECT_EQ(bare->arguments, "");
}

TEST(ShellLink, DamagedOrForeignFilesGiveNothing) {
    EXPECT_FALSE(ParseShellLink(""));
    EXPECT_FALSE(ParseShellLink("[Desktop Entry]\nExec=sh\n"));
    const std::string bytes = test::MakeShellLink("C:\\Tool\\tool.exe", true, "-x", "C:\\");
    // Every cut of a real link is read without running past its end.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        const auto link = ParseShellLink(std::string_view(bytes).substr(0, length));
        if (link) {
            EXPECT_EQ(link->target, "C:\\Tool\\tool.exe") << length;
        }
    }
    std::string wrongClass = bytes;
    wrongClass[5] = 'X';
    EXPECT_FALSE(ParseShellLink(wrongClass));
}

}  // namespace
}  // namespace vantorel
