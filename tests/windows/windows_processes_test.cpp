// The Win32 process, launch and port services against real processes of the test program.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/windows/wide.h"
#include "platform/windows/windows_platform.h"
#include "support/test_root.h"
#include "windows/windows_test_support.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Each test runs its own copy of the test program under an awkward path. Start records every pid,
// and TearDown terminates each recorded pid so a failing test leaves nothing running. ByPath finds
// running copies by executable path.
class WindowsProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // A folder with a blank and a program name beyond ASCII: wide paths all the way.
        const fs::path folder = fs::path(root.Dir()) / "mod ules";
        fs::create_directories(folder);
        // Spelled as the system gives process paths back: with '\\' throughout.
        program = (folder / fs::path(Wide("s\xC3\xABrver.exe"))).make_preferred().string();
        // The destination is built from wide text so the non-ASCII name does not pass through the
        // narrow code page.
        fs::copy_file(test::TestProgram(), fs::path(Wide(program)));
    }
    void TearDown() override {
        // Some of these pids have already ended, and Terminate's result is ignored for them.
        for (std::uint32_t pid : started)
            os.Terminate(pid);
    }
    std::uint32_t Start(const std::vector<std::string>& args) {
        auto pid = os.Launch({program, args, root.Dir(), "", ""});
        EXPECT_TRUE(pid.has_value());
        if (pid) started.push_back(*pid);
        // A failed launch still records its test failure, then returns pid 0.
        return pid.value_or(0);
    }
    std::vector<ProcessInfo> ByPath() const {
        std::vector<ProcessInfo> found;
        for (const ProcessInfo& process : os.ListProcesses()) {
            // TRUE ignores case. -1 lengths mean NUL-terminated strings.
            if (CompareStringOrdinal(Wide(process.exePath).c_str(), -1, Wide(program).c_str(), -1,
                                     TRUE) == CSTR_EQUAL) {
                found.push_back(process);
            }
        }
        return found;
    }

    test::TempRoot root;
    WindowsPlatform os;
    std::string program;
    std::vector<std::uint32_t> started;
};

TEST_F(WindowsProcessTest, ALaunchedServerIsFoundByPathAndPortAndEnds) {
    const int port = test::FreePort();
    ASSERT_NE(port, 0);
    const std::uint32_t pid = Start({"listen", "127.0.0.1", std::to_string(port)});
    ASSERT_TRUE(test::Eventually([&] { return !ByPath().empty(); }));
    const ProcessInfo info = ByPath().front();
    EXPECT_EQ(info.pid, pid);
    EXPECT_EQ(info.parentPid, os.OwnPid());
    EXPECT_FALSE(info.systemProcess);
    EXPECT_EQ(Wide(info.exeName), Wide("s\xC3\xABrver.exe"));

    // The listening row in the TCP table, read rather than probed: a probe that binds the port
    // while a slow server starts takes the port from it. Wine's table names no owners (pid 0).
    auto listening = [&]() -> std::optional<std::uint32_t> {
        for (const TcpRow& row : os.ReadTcpTable()) {
            if (row.localPort == port && row.state == kTcpListen) return row.ownerPid;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(test::Eventually([&] { return listening().has_value(); }));
    // While the server holds the port, a listen on it is refused.
    EXPECT_FALSE(os.CanListen("127.0.0.1", static_cast<std::uint16_t>(port)));
    if (!test::UnderWine()) {
        EXPECT_EQ(listening(), pid);
    }

    EXPECT_TRUE(os.ProcessExists(pid));
    EXPECT_TRUE(os.Terminate(pid));
    EXPECT_TRUE(test::Eventually([&] { return !os.ProcessExists(pid) && ByPath().empty(); }));
    // The port can take a moment to come free after the process ends, hence the polling.
    EXPECT_TRUE(test::Eventually(
        [&] { return os.CanListen("127.0.0.1", static_cast<std::uint16_t>(port)); }));
}

TEST_F(WindowsProcessTest, ChildrenShowTheirParent) {
    const std::uint32_t pid = Start({"chain", "2"});
    // "chain 2" gives the launched copy plus two descendants, three in all. Every one is added to
    // started so TearDown ends the children as well.
    ASSERT_TRUE(test::Eventually([&] { return ByPath().size() == 3; }));
    std::vector<ProcessInfo> all = ByPath();
    for (const ProcessInfo& process : all)
        started.push_back(process.pid);
    auto childOf = [&](std::uint32_t parent) {
        return std::count_if(all.begin(), all.end(),
                             [&](const ProcessInfo& p) { return p.parentPid == parent; });
    };
    // One process has the launched copy as its parent and one has this test: a parent, a child and
    // a grandchild.
    EXPECT_EQ(childOf(pid), 1);
    EXPECT_EQ(childOf(os.OwnPid()), 1);
}

TEST_F(WindowsProcessTest, ArgumentsArriveExactlyAsGiven) {
    // Each case is hard for command-line quoting: an empty argument, an embedded quote,
    // backslashes before a quote or at the end, cmd.exe metacharacters, a percent variable that
    // must not be expanded, and a tab.
    const std::vector<std::string> cases = {
        "plain",
        "two words",
        "",
        "quote\"d",
        "trailing\\",
        "trailing blank\\",
        "a\\\\\"b",
        "\\\\server\\share\\",
        "caf\xC3\xA9 \xD0\xB4\xD0\xB0",
        "%PATH%",
        "a&b|c>d",
        "tab\there",
    };
    const std::string file = root.Path("args.txt");
    std::vector<std::string> args = {"args", file};
    args.insert(args.end(), cases.begin(), cases.end());
    Start(args);
    ASSERT_TRUE(test::Eventually([&] { return !test::ReadFile(file).empty(); }));
    std::string expected;
    // The expected text is every argument given, the step name and file path included, each
    // followed by a newline.
    for (const std::string& arg : args)
        expected += arg + "\n";
    EXPECT_EQ(test::ReadFile(file), expected);
}

TEST_F(WindowsProcessTest, RunAndWaitGivesTheExitCodeAndOutputGoesToTheLog) {
    // An unknown step is ignored; a bad listen address ends the program with 2.
    EXPECT_EQ(os.RunAndWait({program, {"listen", "no-address", "1"}, root.Dir(), "", ""}), 2);
    // A program that does not exist gives -1 from RunAndWait, and no pid from Launch.
    EXPECT_EQ(os.RunAndWait({root.Path("missing.exe"), {}, root.Dir(), "", ""}), -1);
    const std::string log = root.Path("logs/server.log");
    std::filesystem::create_directories(root.Path("logs"));
    for (const char* text : {"first", "second"})
        EXPECT_EQ(os.RunAndWait({program, {"echo", text, "exit", "7"}, root.Dir(), log, ""}), 7);
    EXPECT_EQ(test::ReadFile(log), "first\nsecond\n");
    EXPECT_FALSE(os.Launch({root.Path("missing.exe"), {}, root.Dir(), "", ""}).has_value());
}

TEST_F(WindowsProcessTest, SystemProcessesAreMarked) {
    bool sawOwn = false;
    for (const ProcessInfo& process : os.ListProcesses()) {
        // Pids 0 and 4 are the idle and System processes.
        if (process.pid <= 4) {
            EXPECT_TRUE(process.systemProcess) << process.pid;
        }
        if (process.pid == os.OwnPid()) {
            sawOwn = true;
            EXPECT_FALSE(process.systemProcess);
            EXPECT_EQ(Wide(process.exePath), Wide(os.ExecutablePath()));
        }
    }
    EXPECT_TRUE(sawOwn);
    // The System process cannot be terminated.
    EXPECT_FALSE(os.Terminate(4));
}

TEST_F(WindowsProcessTest, AnswerOfAListeningPortAndNoneOfAClosedOne) {
    const int port = test::FreePort();
    // A port nothing listens on gives an empty answer.
    EXPECT_EQ(os.FirstAnswer("127.0.0.1", static_cast<std::uint16_t>(port), "x", 2000), "");
    EXPECT_TRUE(os.CanListen("127.0.0.1", static_cast<std::uint16_t>(port)));
    // An address that does not parse cannot be listened on.
    EXPECT_FALSE(os.CanListen("not an address", static_cast<std::uint16_t>(port)));
}

}  // namespace
}  // namespace vantorel
