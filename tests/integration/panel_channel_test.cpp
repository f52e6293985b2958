// One panel per root folder and the local channel between its copies: real processes, a real
// socket and a real lock file on a temporary root folder whose profile uses no server, so a start
// is quick and needs nothing outside the folder.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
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
    root.Write("userdata/pre_start.tpl.sh",
               "touch '" + root.Path("userdata/hook.ran") + "'\nwhile [ ! -e '" +
                   root.Path("userdata/hook.go") + "' ]; do sleep 0.05; done\n");
    auto launched = RunCommand(VantorelCtl() + " --root " + root.Dir() + " start >" +
                               root.Path("start.out") + " 2>&1 & echo $!");
    const pid_t client = std::stoi(launched.out);
    ASSERT_TRUE(
        WaitFor(30, [&] { return std::filesystem::exists(root.Path("userdata/hook.ran")); }));
    kill(client, SIGINT);
    const bool interrupted = WaitFor(30, [&] {
        return root.Read("start.out").find("interrupted; stopping the stack again") !=
               std::string::npos;
    });
    root.Write("userdata/hook.go", "");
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
    // Started as root, status runs as the user the stack runs as, who cannot see root's holder
    // either: it says so too.
    auto own = Ctl("status");
    EXPECT_NE(own.out.find("stack: cannot be seen"), std::string::npos) << own.out;
    close(listener);
}

// Runs `body` as nobody in a child process; its exit code.
int AsNobody(const std::function<int()>& body) {
    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WEXITSTATUS(status);
}

TEST(PanelChannelUsers, AClientOfAnotherUserIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const std::string prefix = "vantorel-test-" + std::to_string(getpid()) + "_";
    std::string error;
    auto listener = ListenChannel(prefix, error);
    ASSERT_TRUE(listener) << error;
    const std::string socketPath = listener->Address();
    const std::string folder = std::filesystem::path(socketPath).parent_path().string();
    struct stat info {};
    ASSERT_EQ(stat(socketPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 0022, 0u) << folder;
    // Past the folder's and the file's modes, the peer check must still turn the other user
    // away.
    const mode_t folderMode = info.st_mode & 07777;
    chmod(folder.c_str(), 0755);
    chmod(socketPath.c_str(), 0666);

    pid_t child = fork();
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(11);
        if (write(fd, "stop\n", 5) != 5) _exit(12);
        char answer[64] = {};
        std::size_t got = 0;
        for (ssize_t n = 1; n > 0 && got < sizeof answer - 1; got += static_cast<std::size_t>(n))
            n = read(fd, answer + got, sizeof answer - 1 - got);
        _exit(std::string(answer).rfind("done 4 refused", 0) == 0 ? 0 : 13);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool accepted = false;
    const bool ended = WaitFor(10, [&] {
        accepted = accepted || listener->Accept() != nullptr;
        return waitpid(child, &status, WNOHANG) == child;
    });
    chmod(folder.c_str(), folderMode);
    ASSERT_TRUE(ended);
    EXPECT_FALSE(accepted);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Another user can occupy the old name in /tmp, or the user's own folder of last resort: the
// first is no longer in the way, the second is not trusted; a stale socket of our own under the
// old name is cleaned up.
TEST(PanelChannelUsers, AFilePlantedByAnotherUserDoesNotTakeTheSocketsPlace) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    const std::string prefix = "vantorel-test-" + std::to_string(getpid()) + "-planted_";
    const std::string oldName = "/tmp/" + prefix + "vantorel.sock";
    ASSERT_EQ(AsNobody([&] { return std::ofstream(oldName) ? 0 : 1; }), 0);
    std::string error;
    auto listener = ListenChannel(prefix, error);
    ASSERT_TRUE(listener) << error;
    EXPECT_NE(listener->Address(), oldName);
    EXPECT_TRUE(ConnectChannel(prefix));
    EXPECT_TRUE(std::filesystem::exists(oldName));  // nobody's, left alone
    std::filesystem::remove(oldName);
    listener.reset();

    // Our own stale socket under the old name goes with the next listen.
    const int stale = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, oldName.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(stale);
    ASSERT_TRUE(ListenChannel(prefix, error)) << error;
    EXPECT_FALSE(std::filesystem::exists(oldName));

    // A user whose folder of last resort another user made first gets no channel there; with its
    // own session folder it does.
    const std::string squatted = "/tmp/vantorel-65534";
    std::filesystem::remove_all(squatted);
    ASSERT_EQ(mkdir(squatted.c_str(), 0777), 0);
    chmod(squatted.c_str(), 0777);
    const std::string runtime = test::TempRoot(false).Dir() + "-runtime";
    ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
    ASSERT_EQ(chown(runtime.c_str(), 65534, 65534), 0);
    const int code = AsNobody([&] {
        unsetenv("XDG_RUNTIME_DIR");
        std::string refused;
        if (ListenChannel(prefix, refused) || refused.find(squatted) == std::string::npos) return 1;
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        auto own = ListenChannel(prefix, refused);
        return own && own->Address() == runtime + "/" + prefix + "vantorel.sock" &&
                       ConnectChannel(prefix)
                   ? 0
                   : 2;
    });
    std::filesystem::remove_all(squatted);
    std::filesystem::remove_all(runtime);
    EXPECT_EQ(code, 0);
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
