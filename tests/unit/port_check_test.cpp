/*
 * Tests the checks run before modules start: which ports and addresses a profile needs and whether
 * they are free and local. FakeStack prepares a panel on test::FakePlatform, where each test adds
 * processes and listening sockets, and on a fake clock that records sleeps. CheckPorts,
 * CheckLocalhost and CheckListenAddress return GoOn or Refused and write their reason to main.log,
 * whose last line LastLine reads. NeededPorts and SnapshotProcesses are also checked directly, for
 * the list of needed ports and for how the port tables are filtered.
 */
#include "core/processes/port_check.h"

#include <gtest/gtest.h>

#include "core/settings/language.h"
#include "support/fake_platform.h"
#include "support/made_up_panel.h"
#include "support/test_root.h"

namespace vantorel {
namespace {

// A panel on the made-up machine, with the English texts and a profile whose modules are all
// switched off except the HTTP server.
struct FakeStack {
    // The defaults put Apache on 80 and 443 with back port 8081, and PHP on 9000 with two
    // processes. astart "0" makes an occupied port refuse the start instead of ending its owner.
    FakeStack() {
        test::PrepareMadeUpPanel(panel, root, os);
        Set("astart", "0");
        Set("ip", "127.0.0.1");
        Set("real_ip", "127.0.0.1");
        Set("httpdriver", "Apache-2.4");
        Set("httpport", "80");
        Set("httpsport", "443");
        Set("httpbackport", "8081");
        Set("phpport", "9000");
        Set("cgiprocess", "2");
    }
    void Set(const std::string& key, const std::string& value) {
        panel.Settings.SetVar(key, value);
    }
    // Drops the final newline, takes the text after the last one, and skips the 19-character
    // "YYYY-MM-DD HH:MM:SS" stamp. For a one-line log, rfind gives npos and npos + 1 wraps to 0.
    std::string LastLine() const {
        std::string log = root.Read("userdata/logs/main.log");
        if (!log.empty() && log.back() == '\n') log.pop_back();
        return log.substr(log.rfind('\n') + 1).substr(19);
    }

    test::TempRoot root{true};
    test::FakePlatform os;
    test::CountingHost host;
    test::FakeClock clock;
    // Declared after os, host and clock, so those members are built before the panel that takes
    // them.
    Panel panel{os, host, clock};
};

TEST(PortCheck, SystemProcessOnPortIsNamedAsProtectedAndNeverEnded) {
    // With astart "0" or "1", the protected process is named but never ended.
    for (const char* astart : {"0", "1"}) {
        FakeStack s;
        s.os.AddProcess(4, 0, "System", "", true);
        s.os.unkillable.insert(4);
        s.os.Listen(4, "0.0.0.0", 80);
        s.Set("ip", "*");
        s.Set("astart", astart);
        EXPECT_EQ(CheckPorts(s.panel), StartCheck::Refused);
        EXPECT_EQ(s.LastLine(), "  Port 80 is used by another program: a protected system process");
        EXPECT_TRUE(s.os.terminated.empty()) << astart;
    }
}

TEST(PortCheck, OwnerWithUnreadablePathIsNamedByItsName) {
    FakeStack s;
    // An empty executable path makes the message fall back to the process name.
    s.os.AddProcess(300, 1, "nginx", "");
    s.os.Listen(300, "127.0.0.1", 443);
    EXPECT_EQ(CheckPorts(s.panel), StartCheck::Refused);
    EXPECT_EQ(s.LastLine(), "  Port 443 is used by another program: nginx");
}

TEST(PortCheck, AstartEndsTheOwnerTreeButNotTheSystemOrThePanel) {
    FakeStack s;
    s.os.AddProcess(500, 1, "httpd", "/srv/apache/httpd");
    s.os.AddProcess(501, 500, "httpd", "/srv/apache/httpd");
    s.os.AddProcess(502, 501, "rotatelogs", "/srv/apache/rotatelogs");
    // The flagged child 503 is left out of the ended tree, while 501 and its own child 502 are
    // ended.
    s.os.AddProcess(503, 500, "kthread", "", true);
    s.os.Listen(500, "0.0.0.0", 80);
    s.Set("astart", "1");
    EXPECT_EQ(CheckPorts(s.panel), StartCheck::GoOn);
    // Parents before children, so the owner cannot replace a child that is being ended.
    EXPECT_EQ(s.os.terminated, (std::vector<std::uint32_t>{500, 501, 502}));
    // Two-second pause after the kill, in ten slices.
    EXPECT_EQ(s.clock.sleeps.size(), 10u);
}

// Example: phpport 65535 with cgiprocess 2 puts the pool's second port at 65536, reported as
// phpport+1. Ports 0 and 70000 fall outside 1 to 65535.
TEST(PortCheck, PortSettingsThatAreNoPortRefuseTheStart) {
    struct Case {
        const char* key;
        const char* value;
        const char* shown;
    } cases[] = {
        {"httpport", "", "httpport=\"\""},           {"httpport", "eighty", "httpport=\"eighty\""},
        {"httpsport", "0", "httpsport=\"0\""},       {"httpsport", "70000", "httpsport=\"70000\""},
        {"phpport", "65535", "phpport+1=\"65536\""}, {"cgiprocess", "two", "cgiprocess=\"two\""}};
    for (const Case& c : cases) {
        FakeStack s;
        // With Nginx alone as HTTP server the PHP pool ports are among the needed ones (see
        // NeededPortsFollowTheChosenModules), so phpport and cgiprocess are parsed too.
        s.Set("httpdriver", "Nginx-1.22");
        s.Set(c.key, c.value);
        EXPECT_EQ(CheckPorts(s.panel), StartCheck::Refused) << c.key << c.value;
        EXPECT_NE(s.LastLine().find(std::string(c.shown) + " is not a port number"),
                  std::string::npos)
            << s.LastLine();
    }
}

TEST(PortCheck, TwoModulesOnOnePortRefuseTheStartAtOnce) {
    struct Case {
        std::vector<std::pair<const char*, const char*>> settings;
        const char* line;
    } cases[] = {
        {{{"mysql_driver", "MariaDB-10.11"},
          {"mysqlport", "3306"},
          {"redisdriver", "Redis-7"},
          {"redisport", "3306"}},
         "Port 3306 is given to both MariaDB-10.11 (mysqlport) and Redis-7 (redisport)"},
        {{{"httpdriver", "Nginx-1.22"}, {"phpdriver", "PHP-8.2"}, {"phpport", "79"}},
         "Port 80 is given to both Nginx-1.22 (httpport) and PHP-8.2 (phpport+1)"},
        {{{"httpsport", "80"}},
         "Port 80 is given to both Apache-2.4 (httpport) and Apache-2.4 "
         "(httpsport)"},
        {{{"ftp", "1"},
          {"ftpport", "21"},
          {"sftpport", "990"},
          {"dnsdriver", "Bind-9"},
          {"httpsport", "53"}},
         "Port 53 is given to both Bind-9 (dnsdriver) and Apache-2.4 (httpsport)"},
        {{{"httpdriver", "Apache-2.4+Nginx-1.22"}, {"httpbackport", "443"}},
         "Port 443 is given to both Apache-2.4+Nginx-1.22 (httpsport) and Apache-2.4+Nginx-1.22 "
         "(httpbackport)"},
    };
    // Worked clash: phpport 79 with two processes covers 79 and 80, hitting httpport 80. DNS has
    // no port setting, so its fixed port 53 is named by dnsdriver.
    for (const Case& c : cases) {
        FakeStack s;
        for (const auto& [key, value] : c.settings)
            s.Set(key, value);
        // Found before the ports are probed: the program on port 80 is not what is named.
        s.os.AddProcess(700, 1, "holder", "/srv/holder");
        s.os.Listen(700, "0.0.0.0", 80);
        EXPECT_EQ(CheckPorts(s.panel), StartCheck::Refused) << c.line;
        EXPECT_EQ(s.LastLine(), std::string("  ") + c.line +
                                    "; give each module a port of its own in the settings");
    }
    // A pool that ends just short of the next port is no clash.
    FakeStack s;
    s.Set("httpdriver", "Nginx-1.22");
    // Pool 78 and 79 ends just below 80, so nothing clashes.
    s.Set("phpport", "78");
    EXPECT_EQ(CheckPorts(s.panel), StartCheck::GoOn) << s.LastLine();
}

TEST(PortCheck, NeededPortsFollowTheChosenModules) {
    FakeStack s;
    s.Set("ftp", "1");
    s.Set("dnsdriver", "Bind-9");
    s.Set("redisdriver", "Redis-7");
    s.Set("ftpport", "21");
    s.Set("sftpport", "990");
    s.Set("redisport", "6379");
    s.Set("httpdriver", "Apache-2.4+Nginx-1.22");
    std::vector<std::string> settings;
    for (const NeededPort& port : NeededPorts(s.panel))
        settings.push_back(port.setting);
    // Order: FTP, SFTP, DNS, Redis, then the HTTP ports; with Apache+Nginx the back port is added
    // and no PHP port is listed.
    EXPECT_EQ(settings, (std::vector<std::string>{"ftpport", "sftpport", "dnsdriver", "redisport",
                                                  "httpport", "httpsport", "httpbackport"}));
    // A lower-case "nginx" still counts as Nginx, bringing in the PHP pool 9000 and 9001 from
    // cgiprocess 2.
    s.Set("httpdriver", "nginx-1.22");
    std::vector<std::string> values;
    for (const NeededPort& port : NeededPorts(s.panel))
        values.push_back(port.value);
    EXPECT_EQ(values,
              (std::vector<std::string>{"21", "990", "53", "6379", "80", "443", "9000", "9001"}));
}

TEST(PortCheck, PortTablesFilterByAddressAndState) {
    FakeStack s;
    s.os.AddProcess(10, 1, "a", s.root.Write("x/a", ""));
    s.os.AddProcess(11, 1, "b", s.root.Write("x/b", ""));
    s.os.Listen(10, "0.0.0.0", 80);
    s.os.Listen(11, "127.0.0.1", 53);
    s.os.tcpRows.push_back({kTcpTimeWait, "127.0.0.1", 81, "127.0.0.1", 5000, 11});
    s.os.tcpRows.push_back({kTcpEstablished, "10.0.0.2", 82, "10.0.0.9", 5000, 11});
    s.Set("ip", "*");
    SnapshotProcesses(s.panel, true, false, false);
    EXPECT_EQ(s.panel.PortPids.GetVar("80"), "10");
    EXPECT_FALSE(s.panel.PortPids.IsSet("53"));
    // Each call rebuilds the tables: 80, found by the first call, is gone after this one.
    SnapshotProcesses(s.panel, true, true, false);
    EXPECT_EQ(s.panel.PortPids.GetVar("53"), "11");
    EXPECT_EQ(s.panel.PortPaths.GetVar("53"), s.root.Path("x/b"));
    EXPECT_EQ(s.panel.PidPorts.GetVar("11"), "53");
    EXPECT_FALSE(s.panel.PortPids.IsSet("80"));
    s.Set("ip", "10.0.0.2");
    SnapshotProcesses(s.panel, true, false, true);
    EXPECT_EQ(s.panel.PortPids.Length(), 2);  // 80 on 0.0.0.0 and 82 on the address
    // The TIME_WAIT row on the loopback is not counted, unlike the established row on the chosen
    // address.
    EXPECT_FALSE(s.panel.PortPids.IsSet("81"));
}

TEST(PortCheck, LocalhostNeedsTheLoopbackOrAllAddresses) {
    struct Case {
        const char* ip;
        bool domain;
        bool alias;
        StartCheck expected;
    } cases[] = {{"127.0.0.1", true, true, StartCheck::GoOn},
                 {"*", true, false, StartCheck::GoOn},
                 {"10.0.0.2", true, false, StartCheck::Refused},
                 {"10.0.0.2", false, true, StartCheck::Refused},
                 {"10.0.0.2", false, false, StartCheck::GoOn}};
    for (const Case& c : cases) {
        FakeStack s;
        s.Set("ip", c.ip);
        s.panel.MenuDomains = {"site.test"};
        if (c.domain) s.panel.MenuDomains.push_back("localhost");
        if (c.alias) s.panel.AliasTargets.SetVar("localhost", "site.test");
        EXPECT_EQ(CheckLocalhost(s.panel), c.expected) << c.ip << c.domain << c.alias;
        if (c.expected == StartCheck::Refused) {
            EXPECT_EQ(s.LastLine(), "  " + s.panel.Settings.GetVar("sv75"));
        }
    }
}

TEST(PortCheck, ListenAddressMustBelongToThisMachine) {
    struct Case {
        const char* realIp;
        StartCheck expected;
    } cases[] = {{"192.168.1.20", StartCheck::GoOn},
                 {"*", StartCheck::GoOn},
                 {"127.0.0.5", StartCheck::GoOn},
                 {"127.0.0.1", StartCheck::GoOn},
                 {"10.9.9.9", StartCheck::Refused}};
    for (const Case& c : cases) {
        FakeStack s;
        s.os.addresses = {{"192.168.1.20", "eth0"}};
        s.Set("real_ip", c.realIp);
        EXPECT_EQ(CheckListenAddress(s.panel), c.expected) << c.realIp;
        EXPECT_EQ(s.panel.LocalAddresses.GetVar("192.168.1.20"), "eth0");
        // Besides the interface addresses, LocalAddresses gets an entry keyed by the sv265 text.
        EXPECT_TRUE(s.panel.LocalAddresses.IsSet(s.panel.Settings.GetVar("sv265")));
    }
    FakeStack s;
    s.Set("real_ip", "10.9.9.9");
    CheckListenAddress(s.panel);
    EXPECT_EQ(s.LastLine(),
              "  The address 10.9.9.9 does not belong to this computer. Choose an existing "
              "address on the Server tab of the settings.");
}

}  // namespace
}  // namespace vantorel
