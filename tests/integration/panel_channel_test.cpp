// One panel per root folder and the local channel between its copies: real processes, a real
// socket and a real lock file on a temporary root folder whose profile uses no server, so a start
// is quick and needs nothing outside the folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/control/panel_channel.h"
#include "core/control/protocol.h"
#include "core/settings/ini_file.h"
#include "core/settings/settings_load.h"
#include "core/settings/startup.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

using test::RunCommand;
using test::VantorelCtl;

bool WaitFor(double seconds, const std::function<bool()>& condition) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool Alive(pid_t pid) {
    return kill(pid, 0) == 0 &&
           test::ReadFile("/proc/" + std::to_string(pid) + "/stat").find(") Z ") ==
               std::string::npos;
}

// The shipped root folder with every server switched off.
void UseNoServers(const test::TempRoot& root) {
    for (const char* key : {"httpdriver", "mysql_driver", "pg_driver", "redisdriver",
                            "memcachedriver", "dnsdriver", "mongo_driver"}) {
        ASSERT_TRUE(
            WriteIniString(root.Path("userdata/profiles/Default.ini"), "main", key, "none"));
    }
}

class PanelProcesses : public ::testing::Test {
  protected:
    void SetUp() override { UseNoServers(root); }
    void TearDown() override { Ctl("stop"); }

    test::CommandResult Ctl(const std::string& command) {
        return RunCommand(VantorelCtl() + " --root " + root.Dir() + " " + command);
    }
    std::string Holder() { return test::ReadFile(root.Path("userdata/panel.lock")); }
    pid_t HolderPid() {
        const std::string holder = Holder();
        const auto at = holder.find("pid ");
        return at == std::string::npos ? 0 : std::stoi(holder.substr(at + 4));
    }

    test::TempRoot root{true};
};

TEST_F(PanelProcesses, OnePanelHoldsTheRootAndAKilledOneLeavesNothingThatBlocks) {
    RunCommand("setsid " + VantorelCtl() + " --root " + root.Dir() + " run >" +
               root.Path("run.out") + " 2>&1 &");
    ASSERT_TRUE(WaitFor(30, [&] {
        return test::ReadFile(root.Path("run.out")).find("running;") != std::string::npos;
    })) << test::ReadFile(root.Path("run.out"));
    const pid_t first = HolderPid();
    ASSERT_GT(first, 0) << Holder();

    auto second = Ctl("run");
    EXPECT_EQ(second.status, kExitRefused) << second.out;
    EXPECT_NE(second.out.find("vantorelctl run, pid " + std::to_string(first)), std::string::npos)
        << second.out;
    auto again = Ctl("start");
    EXPECT_EQ(again.status, kExitOk) << again.out;
    EXPECT_NE(again.out.find("the stack already runs"), std::string::npos) << again.out;
    auto status = Ctl("status");
    EXPECT_EQ(status.status, kExitOk) << status.out;
    EXPECT_NE(status.out.find("panel: vantorelctl run, pid " + std::to_string(first) + ", since"),
              std::string::npos)
        << status.out;

    kill(first, SIGKILL);
    ASSERT_TRUE(WaitFor(10, [&] { return !Alive(first); }));
    auto started = Ctl("start");
    ASSERT_EQ(started.status, kExitOk) << started.out;
    const pid_t headless = HolderPid();
    EXPECT_NE(headless, first);
    EXPECT_NE(Holder().find("headless panel"), std::string::npos) << Holder();
    auto json = Ctl("status --json");
    EXPECT_NE(json.out.find("\"panel\": \"headless panel, pid " + std::to_string(headless)),
              std::string::npos)
        << json.out;

    auto stopped = Ctl("stop");
    EXPECT_EQ(stopped.status, kExitOk) << stopped.out;
    EXPECT_TRUE(WaitFor(10, [&] { return !Alive(headless); })) << "the headless panel stayed";
    EXPECT_NE(Ctl("status").out.find("panel: none"), std::string::npos);
}

// Ctrl+C on the copy that asked for a start: the panel ends the start it runs (no server is left
// half set up), then stops the stack again; the copy shows both and ends with a failure.
TEST_F(PanelProcesses, AnInterruptedStartIsStoppedAgainOnceItHasEnded) {
    // The start waits in its pre-start hook until the test lets it go on.
    root.Write("userdata/pre_start.tpl.sh", "touch '" + root.Path("hook.ran") +
                                                "'\nwhile [ ! -e '" + root.Path("hook.go") +
                                                "' ]; do sleep 0.05; done\n");
    auto launched = RunCommand(VantorelCtl() + " --root " + root.Dir() + " start >" +
                               root.Path("start.out") + " 2>&1 & echo $!");
    const pid_t client = std::stoi(launched.out);
    ASSERT_TRUE(WaitFor(30, [&] { return std::filesystem::exists(root.Path("hook.ran")); }));
    kill(client, SIGINT);
    const bool interrupted = WaitFor(30, [&] {
        return root.Read("start.out").find("interrupted; stopping the stack again") !=
               std::string::npos;
    });
    root.Write("hook.go", "");
    ASSERT_TRUE(interrupted) << root.Read("start.out");
    ASSERT_TRUE(WaitFor(30, [&] { return !Alive(client); }));
    const std::string out = root.Read("start.out");
    EXPECT_NE(out.find("the stack is stopped"), std::string::npos) << out;
    EXPECT_TRUE(
        WaitFor(30, [&] { return Holder().empty() || HolderPid() == 0 || !Alive(HolderPid()); }));
    const std::string log = root.Read("userdata/logs/main.log");
    EXPECT_LT(log.find("The servers started"), log.find("The servers stopped")) << log;
}

// Another user's status cannot see who holds the stack's ports: it says so rather than
// "stopped".
TEST_F(PanelProcesses, AStatusOfAnotherUserSaysItCannotSeeTheStack) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const int port = test::FreePort();
    ASSERT_TRUE(WriteIniString(root.Path("userdata/profiles/Default.ini"), "main", "httpdriver",
                               "Nginx-1.22"));
    ASSERT_TRUE(WriteIniString(root.Path("userdata/profiles/Default.ini"), "ports", "httpport",
                               std::to_string(port)));
    // The test itself holds the port, as the stack's server of root would.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    std::filesystem::copy_file(VantorelCtl(), root.Path("vantorelctl"));
    ASSERT_EQ(RunCommand("chmod -R a+rX '" + root.Dir() + "'").status, 0);

    auto other = RunCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                            root.Path("vantorelctl") + " --root " + root.Dir() + " status");
    EXPECT_EQ(other.status, kExitFailed) << other.out;
    EXPECT_NE(other.out.find("stack: cannot be seen"), std::string::npos) << other.out;
    EXPECT_NE(other.out.find("not visible"), std::string::npos) << other.out;
    // Root sees the holder, which is no module of the stack.
    auto own = Ctl("status");
    EXPECT_NE(own.out.find("stack: stopped"), std::string::npos) << own.out;
    close(listener);
}

TEST(PanelChannelUsers, AClientOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const std::string prefix = "vantorel-test-" + std::to_string(getpid()) + "_";
    std::string error;
    auto listener = ListenChannel(prefix, error);
    ASSERT_TRUE(listener) << error;
    struct stat info {};
    ASSERT_EQ(stat(listener->Address().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Past the file mode, the peer check must still turn the other user away.
    chmod(listener->Address().c_str(), 0666);

    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        auto connection = ConnectChannel(prefix);
        if (!connection) _exit(11);
        connection->WriteLine("stop");
        auto line = connection->ReadLine(10000);
        _exit(line && line->rfind("done 4 refused", 0) == 0 ? 0 : 12);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool accepted = false;
    ASSERT_TRUE(WaitFor(10, [&] {
        accepted = accepted || listener->Accept() != nullptr;
        return waitpid(child, &status, WNOHANG) == child;
    }));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Two copies ask for a start at the same moment: the first gets the start's event lines in the
// order of the main log, the second waits for it and is told the stack runs; nothing runs twice.
TEST(PanelChannelRequests, EventLinesArriveInOrderAndASecondStartWaitsForTheFirst) {
    test::KeepTempVariables keepTemp;
    test::PanelFixture fixture;
    UseNoServers(fixture.root);
    Panel& panel = fixture.panel;
    InitStartupValues(panel, {}, fixture.root.Dir());
    panel.ServicePrefix = "vantorel-test-" + std::to_string(getpid()) + "-order_";
    ASSERT_FALSE(ReadPanelIni(panel));
    panel.LangName = "English";
    ChangeLang(panel);

    std::string error;
    auto listener = ListenChannel(panel.ServicePrefix, error);
    ASSERT_TRUE(listener) << error;
    PanelChannel channel(panel, *listener, HolderText(panel, "test panel"));
    auto first = ConnectChannel(panel.ServicePrefix);
    auto second = ConnectChannel(panel.ServicePrefix);
    ASSERT_TRUE(first && second);
    first->WriteLine("start");
    second->WriteLine("start");
    channel.ServiceReady();
    channel.RunPending();

    auto answers = [](ChannelConnection& connection) {
        std::vector<Answer> all;
        while (auto line = connection.ReadLine(5000)) {
            all.push_back(*ParseAnswer(*line));
            if (all.back().kind == "done") break;
        }
        return all;
    };
    std::vector<Answer> firstAnswers = answers(*first);
    ASSERT_FALSE(firstAnswers.empty());
    EXPECT_EQ(firstAnswers.back().code, kExitOk) << firstAnswers.back().text;
    std::string events;
    for (const Answer& answer : firstAnswers) {
        if (answer.kind == "event") events += answer.text + "\n";
    }
    EXPECT_EQ(events, fixture.root.Read("userdata/logs/main.log"));
    EXPECT_NE(events.find(panel.Var("sv105")), std::string::npos);

    std::vector<Answer> secondAnswers = answers(*second);
    ASSERT_EQ(secondAnswers.size(), 2u);
    EXPECT_EQ(secondAnswers[0].kind, "note");
    EXPECT_EQ(secondAnswers[1].kind, "done");
    EXPECT_EQ(secondAnswers[1].text, "the stack already runs");
    EXPECT_EQ(panel.PanelState, 2);
}

}  // namespace
}  // namespace vantorel
