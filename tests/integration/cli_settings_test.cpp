/*
 * Runs the control program's settings command on a temporary root as a separate process and checks
 * its output and exit status. The shipped profile prints with paths built from the root and the
 * password masked. Each missing required file ends the run with its own message and a non-zero
 * status. A non-numeric value for a numeric key is reported with both the key and the file.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/settings/text.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

using test::RunCommand;
using test::VantorelCtl;

TEST(CliSettings, PrintsTheShippedProfileWithoutItsPasswords) {
    test::TempRoot root(true);
    auto result = RunCommand(VantorelCtl() + " settings --root " + root.Dir());
    ASSERT_EQ(result.status, 0) << result.out;
    for (const std::string& line :
         {"RootDir = " + root.Dir(), std::string("httpport = 8080"), "progdir = " + root.Dir(),
          "sitedir = " + root.Dir() + "/domains", std::string("pass = ********"),
          std::string("290 texts from English.xml")}) {
        // Appending the newline makes each expectation match a whole line ending, so "httpport =
        // 8080" would not be satisfied by "httpport = 80801".
        EXPECT_NE(result.out.find(line + "\n"), std::string::npos) << line << "\n" << result.out;
    }
    EXPECT_EQ(result.out.find("brunk"), std::string::npos);
}

TEST(CliSettings, MissingFilesEndWithTheirMessageAndAFailureStatus) {
    struct Case {
        const char* remove;
        const char* message;
    } cases[] = {
        {"userdata/init.ini", "Не найден файл конфигурации."},
        {"userdata/profiles/Default.ini", "Не найден файл конфигурации."},
        {"modules/system/langs/English.xml", "Не найден языковой файл."},
    };
    // Each case builds a fresh root, so only the one file it removes is missing.
    for (const Case& c : cases) {
        test::TempRoot root(true);
        std::filesystem::remove(root.Path(c.remove));
        // Here --root comes before the command name, while the first test puts it after, so both
        // placements are run.
        auto result = RunCommand(VantorelCtl() + " --root " + root.Dir() + " settings");
        // Only a non-zero status is required here, while the bad-number test below expects exactly
        // 1.
        EXPECT_NE(result.status, 0) << c.remove;
        EXPECT_NE(result.out.find(c.message), std::string::npos) << result.out;
    }
}

TEST(CliSettings, ABadNumberIsReportedWithFileAndKey) {
    test::TempRoot root(true);
    const std::string profile = root.Read("userdata/profiles/Default.ini");
    // If the profile held no "crdisk=1", the replacement would change nothing and the run would
    // succeed, failing the status check.
    root.Write("userdata/profiles/Default.ini", ReplaceAll(profile, "crdisk=1", "crdisk=often"));
    auto result = RunCommand(VantorelCtl() + " --root " + root.Dir() + " settings");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("crdisk"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Default.ini"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace vantorel
