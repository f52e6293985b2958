/*
 * Checks how the panel reads its command line and how runtime setup reads ldd output. Only an
 * exact, case-sensitive first argument is a command, and some commands are forwarded while others
 * are not. From ldd output it takes the missing libraries and the package names to try for each.
 */
#include <gtest/gtest.h>

#include "ui/shell/command_line.h"
#include "ui/shell/runtime_setup.h"

namespace vantorel::ui {
namespace {

TEST(CommandLineTest, OnlyTheExactFirstArgumentIsACommand) {
    struct Case {
        std::vector<std::string> args;
        PanelCommand command;
        bool forwarded;
    } cases[] = {
        {{}, PanelCommand::None, false},
        {{"/debug"}, PanelCommand::Debug, false},
        {{"/start"}, PanelCommand::Start, true},
        {{"/restart"}, PanelCommand::Restart, true},
        {{"/stop"}, PanelCommand::Stop, true},
        {{"/exit"}, PanelCommand::Exit, true},
        {{"/hide"}, PanelCommand::Hide, true},
        {{"/show"}, PanelCommand::Show, true},
        {{"/wait"}, PanelCommand::Wait, false},
        {{"/STOP"}, PanelCommand::None, false},
        {{"/Debug"}, PanelCommand::None, false},
        {{"stop"}, PanelCommand::None, false},
        {{"x", "/stop"}, PanelCommand::None, false},
    };
    // Every case checks both the parsed command and whether it is forwarded; the first argument
    // labels a failure.
    for (const Case& c : cases) {
        const std::string shown = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(ParseCommand(c.args), c.command) << shown;
        EXPECT_EQ(IsForwarded(ParseCommand(c.args)), c.forwarded) << shown;
    }
    EXPECT_EQ(CommandText(PanelCommand::Stop), "/stop");
}

TEST(RuntimeSetupTest, MissingLibrariesAndTheirPackages) {
    const std::string ldd =
        "\tlinux-vdso.so.1 (0x00007ffd)\n"
        "\tlibpcre2-8.so.0 => not found\n"
        "\tlibxml2.so.2 => /lib/x86_64-linux-gnu/libxml2.so.2 (0x00007f)\n"
        "\tlibicuuc.so.72 => not found\n"
        "\tlibpcre2-8.so.0 => not found\n";
    // A library reported missing twice appears once, in first-seen order; resolved entries and
    // ones without "=>" are left out.
    EXPECT_EQ(MissingInLddOutput(ldd),
              (std::vector<std::string>{"libpcre2-8.so.0", "libicuuc.so.72"}));
    EXPECT_TRUE(MissingInLddOutput("\tnot a dynamic executable\n").empty());
    using List = std::vector<std::string>;
    // The candidate adds the first version number to the name, with a dash when the name ends in a
    // digit: "libpcre2-8" and "0" give "libpcre2-8-0", "libonig" and "5" give "libonig5",
    // "libsodium" and "23.3.0" give "libsodium23".
    EXPECT_EQ(PackageCandidates("libpcre2-8.so.0"), (List{"libpcre2-8-0", "libpcre2-8"}));
    EXPECT_EQ(PackageCandidates("libonig.so.5"), (List{"libonig5", "libonig"}));
    EXPECT_EQ(PackageCandidates("libxml2.so.2"), (List{"libxml2-2", "libxml2"}));
    EXPECT_EQ(PackageCandidates("libsodium.so.23.3.0"), (List{"libsodium23", "libsodium"}));
    EXPECT_TRUE(PackageCandidates("notalibrary").empty());
    // No version after ".so" gives no candidates at all.
    EXPECT_TRUE(PackageCandidates("libfoo.so").empty());
}

}  // namespace
}  // namespace vantorel::ui
