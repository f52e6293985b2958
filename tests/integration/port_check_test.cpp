/*
 * Tests the port checks against real processes started through RealStack. A snapshot maps each
 * listening port to the owning pid and program path. CheckPorts refuses a start when another
 * program holds a needed port, and with astart set it ends that program and goes on. PHP pool
 * ports are checked only when Nginx runs alone. The helpers set a profile that needs only HTTP
 * ports, wait until a port is busy, and read the last line of main.log.
 */
#include "core/processes/port_check.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "integration/real_stack.h"

namespace vantorel {
namespace {

using test::RealStack;

// A profile that needs only the HTTP ports, on 127.0.0.1.
void HttpOnlyProfile(Panel& panel, const std::string& httpDriver, std::uint16_t httpPort) {
    // Every other server is switched off, so only the HTTP ports can collide.
    for (const char* driver : {"memcachedriver", "mysql_driver", "dnsdriver", "pg_driver",
                               "mongo_driver", "redisdriver"}) {
        panel.Settings.SetVar(driver, "none");
    }
    panel.Settings.SetVar("ftp", "0");
    panel.Settings.SetVar("ip", "127.0.0.1");
    panel.Settings.SetVar("astart", "0");
    panel.Settings.SetVar("httpdriver", httpDriver);
    panel.Settings.SetVar("httpport", std::to_string(httpPort));
    // The HTTPS and back ports get fresh free ports, so only the port passed in can be held by
    // another program.
    panel.Settings.SetVar("httpsport",
                          std::to_string(static_cast<std::uint16_t>(test::FreePort())));
    panel.Settings.SetVar("httpbackport",
                          std::to_string(static_cast<std::uint16_t>(test::FreePort())));
}

// Tries up to 500 times at 20 ms intervals, about ten seconds. A port counts as busy once the
// panel can no longer listen on it.
bool WaitUntilBusy(Panel& panel, std::uint16_t port) {
    for (int i = 0; i < 500; ++i) {
        if (!panel.Os.CanListen("127.0.0.1", port)) return true;
        usleep(20000);
    }
    return false;
}

std::string LastLine(const test::TempRoot& root) {
    std::string log = root.Read("userdata/logs/main.log");
    if (!log.empty() && log.back() == '\n') log.pop_back();
    // If the log has one line, rfind returns npos and npos + 1 wraps to 0, so the whole log is
    // used. For example, "a\nb\n" becomes "a\nb", rfind gives 1, and "b" is kept before the first
    // 19 characters are dropped.
    return log.substr(log.rfind('\n') + 1).substr(19);  // without the date and time
}

TEST(PortCheck, ListenerIsFoundWithItsPathAndMasterOwnsTheSharedSocket) {
    RealStack s;
    const std::string nginx = s.Install("modules/http/Nginx-1/nginx");
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    // The worker (a same-named child) inherits the listening socket, as nginx's do.
    auto master = s.Start(nginx, {"listen", "127.0.0.1", std::to_string(port), "chain", "1"});
    ASSERT_TRUE(master);
    // Two processes must run from the nginx path, the master and its same-named child, before the
    // check is meaningful.
    ASSERT_TRUE(s.WaitForCount(nginx, 2));
    ASSERT_TRUE(WaitUntilBusy(s.panel, port));
    s.panel.Settings.SetVar("ip", "127.0.0.1");

    SnapshotProcesses(s.panel, true, false, true);
    const std::string key = std::to_string(port);
    // Both processes hold the socket, but the port must map to the master's pid.
    EXPECT_EQ(s.panel.PortPids.GetVar(key), std::to_string(*master));
    EXPECT_EQ(s.panel.PortPaths.GetVar(key), nginx);
    EXPECT_EQ(s.panel.PidPorts.GetVar(std::to_string(*master)), key);
    EXPECT_FALSE(CheckPortFree(s.panel, key));

    // Another filter address does not see it.
    s.panel.Settings.SetVar("ip", "*");
    SnapshotProcesses(s.panel, true, false, true);
    EXPECT_FALSE(s.panel.PortPids.IsSet(key));
}

TEST(PortCheck, BusyPortRefusesTheStartOrIsFreedWithAstart) {
    RealStack s;
    const std::string holder = s.Install("progs/Default/holder/holder");
    const std::uint16_t port = static_cast<std::uint16_t>(test::FreePort());
    ASSERT_TRUE(s.Start(holder, {"listen", "127.0.0.1", std::to_string(port)}));
    ASSERT_TRUE(WaitUntilBusy(s.panel, port));
    HttpOnlyProfile(s.panel, "Nginx-1", port);
    // With cgiprocess at 0 there are no pool ports, so only the held HTTP port decides the result.
    s.panel.Settings.SetVar("cgiprocess", "0");

    EXPECT_EQ(CheckPorts(s.panel), StartCheck::Refused);
    EXPECT_EQ(LastLine(s.root),
              "  Port " + std::to_string(port) + " is used by another program: " + holder);
    // A refused start leaves the other program running.
    EXPECT_EQ(s.Count(holder), 1);

    s.panel.Settings.SetVar("astart", "1");
    // With astart set to 1 the check ends the holder and goes on, so its count drops to 0.
    EXPECT_EQ(CheckPorts(s.panel), StartCheck::GoOn);
    EXPECT_TRUE(s.WaitForCount(holder, 0));
}

TEST(PortCheck, PhpPoolPortsAreCheckedOnlyForNginxAlone) {
    RealStack s;
    const std::string holder = s.Install("progs/Default/holder/holder");
    // Three pool ports from a free one; the third is held.
    std::uint16_t base = static_cast<std::uint16_t>(test::FreePort());
    // Keeping base at or below 65000 stops base + 2 from overflowing the 16-bit port. The loop
    // also requires base + 1 and base + 2 to be free, so the three pool ports base, base + 1 and
    // base + 2 (cgiprocess 3) start free.
    while (base > 65000 || !s.os.CanListen("127.0.0.1", base + 1) ||
           !s.os.CanListen("127.0.0.1", base + 2)) {
        base = static_cast<std::uint16_t>(test::FreePort());
    }
    ASSERT_TRUE(s.Start(holder, {"listen", "127.0.0.1", std::to_string(base + 2)}));
    ASSERT_TRUE(WaitUntilBusy(s.panel, static_cast<std::uint16_t>(base + 2)));
    struct Case {
        const char* httpDriver;
        StartCheck expected;
    } cases[] = {{"Nginx-1.22", StartCheck::Refused},
                 {"Apache-2.4", StartCheck::GoOn},
                 {"Apache-2.4+Nginx-1.22", StartCheck::GoOn}};
    for (const Case& c : cases) {
        // Each case gets a fresh free HTTP port, so only the held pool port can cause a refusal.
        HttpOnlyProfile(s.panel, c.httpDriver, static_cast<std::uint16_t>(test::FreePort()));
        s.panel.Settings.SetVar("phpport", std::to_string(base));
        s.panel.Settings.SetVar("cgiprocess", "3");
        EXPECT_EQ(CheckPorts(s.panel), c.expected) << c.httpDriver;
        if (c.expected == StartCheck::Refused) {
            // The message names base + 2, the third pool port, and the holder's path.
            EXPECT_EQ(LastLine(s.root), "  Port " + std::to_string(base + 2) +
                                            " is used by another program: " + holder);
        }
    }
}

}  // namespace
}  // namespace vantorel
