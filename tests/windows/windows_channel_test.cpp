// The named pipe between copies of the panel and the lock that makes one of them the panel.
#include <gtest/gtest.h>

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <random>

#include "platform/local_channel.h"
#include "platform/windows/windows_platform.h"
#include "support/test_root.h"
#include "windows/windows_test_support.h"

namespace vantorel {
namespace {

std::string FreshPrefix() {
    return "test" + std::to_string(std::random_device()()) + "_";
}

std::unique_ptr<ChannelConnection> AcceptWithin(ChannelListener& listener) {
    std::unique_ptr<ChannelConnection> connection;
    test::Eventually([&] {
        WaitForClient(listener.Handle(), 100);
        connection = listener.Accept();
        return connection != nullptr;
    });
    return connection;
}

TEST(WindowsChannelTest, TwoCopiesTalkOverThePipe) {
    test::TempRoot root;
    WindowsPlatform os;
    const std::string prefix = FreshPrefix();
    std::string error;
    auto listener = ListenChannel(prefix, error);
    ASSERT_TRUE(listener) << error;
    EXPECT_EQ(listener->Address(), "\\\\.\\pipe\\" + prefix + "vantorel");
    EXPECT_FALSE(listener->Accept()) << "nobody waits yet";
    // The name is taken: a second panel cannot listen there, nor can anyone squat it (Wine does
    // not enforce the first-instance flag).
    if (!test::UnderWine()) {
        EXPECT_FALSE(ListenChannel(prefix, error));
        EXPECT_FALSE(error.empty());
    }

    // This very test program, started again, is the other copy (see windows_tests_main.cpp).
    const std::string log = root.Path("peer.log");
    auto peer = os.Launch({os.ExecutablePath(), {"--channel-peer", prefix}, root.Dir(), log, ""});
    ASSERT_TRUE(peer.has_value());
    auto connection = AcceptWithin(*listener);
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->PeerPid(), *peer);
    EXPECT_EQ(connection->ReadLine(30000), "hello from " + std::to_string(*peer));
    EXPECT_TRUE(connection->WriteLine("welcome"));
    EXPECT_TRUE(connection->WriteLine("done 0"));
    // The panel closes the connection: the other copy has its answer and ends.
    connection.reset();
    EXPECT_TRUE(test::Eventually([&] { return !os.ProcessExists(*peer); }));
    EXPECT_EQ(test::ReadFile(log), "welcome\ndone 0\n");
}

TEST(WindowsChannelTest, LinesInBothDirectionsAndATimeOutThatLosesNothing) {
    const std::string prefix = FreshPrefix();
    std::string error;
    auto listener = ListenChannel(prefix, error);
    ASSERT_TRUE(listener) << error;
    auto client = ConnectChannel(prefix);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->PeerPid(), GetCurrentProcessId());
    auto server = AcceptWithin(*listener);
    ASSERT_TRUE(server);

    EXPECT_EQ(server->ReadLine(50), std::nullopt) << "nothing sent yet";
    EXPECT_FALSE(server->Closed());
    ASSERT_TRUE(client->WriteLine("start"));
    ASSERT_TRUE(client->WriteLine("caf\xC3\xA9"));
    EXPECT_EQ(server->ReadLine(5000), "start");
    EXPECT_EQ(server->ReadLine(5000), "caf\xC3\xA9");
    ASSERT_TRUE(server->WriteLine(std::string(20000, 'x')));
    EXPECT_EQ(client->ReadLine(5000), std::string(20000, 'x'));

    // A second client is served by a fresh instance while the first stays connected.
    auto second = ConnectChannel(prefix);
    ASSERT_TRUE(second);
    EXPECT_TRUE(AcceptWithin(*listener));

    server.reset();
    EXPECT_EQ(client->ReadLine(5000), std::nullopt);
    EXPECT_TRUE(client->Closed());
    EXPECT_FALSE(client->WriteLine("late"));
    EXPECT_FALSE(ConnectChannel(FreshPrefix())) << "no panel listens there";
}

TEST(WindowsChannelTest, OneHolderOfTheLockAtATime) {
    test::TempRoot root;
    const std::string path = root.Path("panel.lock");
    std::string error;
    EXPECT_EQ(PanelLockHolder(path), "");
    auto lock = TryLockPanel(path, error);
    ASSERT_TRUE(lock) << error;
    lock->Describe("headless panel, pid 42");
    EXPECT_EQ(PanelLockHolder(path), "headless panel, pid 42");
    EXPECT_FALSE(TryLockPanel(path, error));
    EXPECT_EQ(error, "") << "held by another: no error of its own";
    lock.reset();
    EXPECT_EQ(PanelLockHolder(path), "");
    EXPECT_TRUE(TryLockPanel(path, error));
    EXPECT_FALSE(TryLockPanel(root.Path("no/such/folder/panel.lock"), error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace vantorel
