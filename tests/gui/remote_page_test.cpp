// The remote control page: its decisions as plain functions, then the real server on 127.0.0.1
// driven by curl as a remote user (or an attacker) would.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTime>
#include <filesystem>
#include <functional>
#include <thread>

#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "support/test_root.h"
#include "ui/tray/remote_page.h"
#include "ui/tray/remote_server.h"

namespace vantorel::ui {
namespace {

TEST(RemotePage, DecidesCommandsByPathAndState) {
    const std::vector<RemoteProfile> profiles{{"Default", Md5Hex("Default", false)}};
    struct Case {
        std::string path;
        int state;
        RemoteCommand expected;
    };
    const Case cases[] = {
        {"/START", 0, RemoteCommand::Start},
        {"/start", 2, RemoteCommand::Page},
        {"/stop", 2, RemoteCommand::Stop},
        {"/STOP", 0, RemoteCommand::Page},
        {"/Restart", 2, RemoteCommand::Restart},
        {"/restart", 1, RemoteCommand::Page},
        {"/stop", 1, RemoteCommand::Page},
        {"/", 0, RemoteCommand::Page},
        {"/nothing", 2, RemoteCommand::Page},
        // One profile file: no selector on the page, but its path still switches to it.
        {"/" + Md5Hex("Default", false), 0, RemoteCommand::SwitchProfile},
        {"/" + Md5Hex("Default", true), 2, RemoteCommand::SwitchProfile},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecideRemote(c.path, c.state, profiles).command, c.expected)
            << c.path << " in state " << c.state;
    }
    EXPECT_EQ(DecideRemote("/" + profiles[0].id, 0, profiles).profile, "Default");
    EXPECT_EQ(DecideRemote("/" + profiles[0].id, 0, {}).command, RemoteCommand::Page);
}

std::string Basic(const std::string& credentials) {
    return "Basic " + QByteArray::fromStdString(credentials).toBase64().toStdString();
}

TEST(RemotePage, BasicAuthAcceptsOnlyTheConfiguredUserAndPassword) {
    struct Case {
        std::string header;
        bool accepted;
    };
    const Case cases[] = {
        {Basic("admin:s3cret"), true},
        {"basic  " + QByteArray("admin:s3cret").toBase64().toStdString(), true},
        {Basic("Admin:s3cret"), false},  // user names are case-sensitive
        {Basic("root:s3cret"), false},
        {Basic("admin:S3cret"), false},
        {Basic("admin:s3cret "), false},
        {Basic("admin:"), false},
        {Basic("admin"), false},
        {Basic(":s3cret"), false},
        {"Basic !!!notbase64", false},
        {"Bearer s3cret", false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CheckBasicAuth(c.header, "admin", "s3cret"), c.accepted) << c.header;
    }
    // A password with a colon: only the first colon separates the user name.
    EXPECT_TRUE(CheckBasicAuth(Basic("admin:a:b"), "admin", "a:b"));
}

TEST(RemotePage, CrossSiteRequestsAreRecognised) {
    struct Case {
        RequestOrigin request;
        bool crossSite;
    };
    const Case cases[] = {
        {{"127.0.0.1:1515", "", "", ""}, false},  // curl
        {{"127.0.0.1:1515", "none", "", ""}, false},
        {{"127.0.0.1:1515", "same-origin", "", "http://127.0.0.1:1515/"}, false},
        {{"Desk.local:1515", "", "", "http://desk.local:1515/"}, false},
        {{"127.0.0.1:1515", "cross-site", "", ""}, true},
        // Another port of the same machine is another site's page as far as the panel goes.
        {{"127.0.0.1:1515", "same-site", "", ""}, true},
        {{"127.0.0.1:1515", "", "http://evil.example", ""}, true},
        {{"127.0.0.1:1515", "", "null", ""}, true},
        {{"127.0.0.1:1515", "", "", "http://127.0.0.1:8080/attack.html"}, true},
        {{"127.0.0.1:1515", "", "", "http://127.0.0.1:1515.evil.example/"}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCrossSite(c.request), c.crossSite)
            << c.request.secFetchSite << " " << c.request.origin << " " << c.request.referer;
    }
}

TEST(RemotePage, OnlyTheOwnAddressIsAcceptedAsHost) {
    const struct {
        const char* host;
        bool own;
    } cases[] = {
        {"127.0.0.1:1515", true},
        {"LOCALHOST:1515", true},
        {"192.168.1.20:1515", true},
        {"[::1]:1515", true},
        {"attacker.example:1515", false},
        {"127.0.0.1.nip.io:1515", false},
        {"127.0.0.1:8080", false},
        {"127.0.0.1", false},
        {"", false},
        {"[::1]", false},
        {"256.0.0.1:1515", false},
        {"localhost:1515:1515", false},
        {"[evil.example]:1515", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOwnHost(c.host, 1515), c.own) << c.host;
    EXPECT_TRUE(IsOwnHost("127.0.0.1", 80));

    // Names the user gave the machine (init.ini, webhosts), in any case, with the page's port.
    const std::vector<std::string> names = {"devbox.lan", "devbox"};
    const std::pair<const char*, bool> named[] = {
        {"devbox.lan:1515", true},        {"DevBox:1515", true},
        {"devbox.lan:8080", false},       {"devbox.lan", false},
        {"evil.devbox.lan:1515", false},  {"devbox.lan.evil.example:1515", false},
        {"attacker.example:1515", false}, {"127.0.0.1:1515", true},
    };
    for (const auto& [host, own] : named)
        EXPECT_EQ(IsOwnHost(host, 1515, names), own) << host;
}

TEST(RemotePage, EmptyPasswordOnlyOnLoopback) {
    EXPECT_FALSE(OpenWithoutPasswordProblem("0.0.0.0", "pw"));
    EXPECT_FALSE(OpenWithoutPasswordProblem("127.0.0.1", ""));
    EXPECT_FALSE(OpenWithoutPasswordProblem("localhost", ""));
    EXPECT_TRUE(OpenWithoutPasswordProblem("0.0.0.0", ""));
    EXPECT_TRUE(OpenWithoutPasswordProblem("192.168.1.5", ""));
}

// Pumps the event loop, as the tray application's host does during every wait.
class PumpingHost : public PanelHost {
  public:
    void Pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }
};

// The stack as the page drives it: counted, and running or stopped at once unless a test gives
// the start a body of its own.
class CountingStack : public StackControl {
  public:
    explicit CountingStack(Panel& panel) : panel_(panel) {}
    void Start() override {
        ++starts;
        if (onStart) return onStart();
        panel_.PanelState = 2;
    }
    void Stop() override {
        ++stops;
        panel_.PanelState = 0;
    }
    int starts = 0, stops = 0;
    std::function<void()> onStart;

  private:
    Panel& panel_;
};

class RemoteServerTest : public ::testing::Test {
  protected:
    RemoteServerTest() : panel(os, host, clock) {
        panel.RootDir = root.Dir();
        panel.LangName = "English";
        test::RemotePageOn(root, "s3cret");
        ChangeLang(panel);
        panel.MenuDomains = {"a.test", "b.test", "c.test"};
    }

    std::string Url(const std::string& path = "/") const {
        return "http://127.0.0.1:" + panel.RemotePort + path;
    }

    struct Answer {
        int exitCode = -1;
        std::string out;
    };
    // Runs curl while this thread keeps serving the page; the server lives on this thread.
    static Answer Curl(const QStringList& args) {
        QProcess curl;
        curl.setProcessChannelMode(QProcess::MergedChannels);
        curl.start("curl", QStringList{"-s", "--no-progress-meter", "--max-time", "60"} + args);
        QDeadlineTimer limit(120000);
        while (curl.state() != QProcess::NotRunning && !limit.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents,
                                            50);
        if (curl.state() != QProcess::NotRunning) curl.kill();
        curl.waitForFinished();
        return {curl.exitStatus() == QProcess::NormalExit ? curl.exitCode() : -1,
                curl.readAll().toStdString()};
    }
    // The status code of a GET with the given credentials and extra curl arguments.
    std::string Code(const std::string& path, const QString& user, QStringList extra = {}) const {
        if (!user.isEmpty()) extra << "-u" << user;
        return Curl(extra << "-o"
                          << "/dev/null"
                          << "-w"
                          << "%{http_code}" << QString::fromStdString(Url(path)))
            .out;
    }

    test::TempRoot root{true};
    PosixPlatform os;
    PumpingHost host;
    test::FakeClock clock;
    Panel panel;
    CountingStack stack{panel};
};

TEST_F(RemoteServerTest, ServesThePageAndItsCommandsWithTheExactHeaders) {
    RemoteServer server(panel, stack);
    ASSERT_TRUE(server.Start());
    const Answer page = Curl({"-i", "-u", "admin:s3cret", QString::fromStdString(Url())});
    EXPECT_NE(page.out.find("HTTP/1.1 200"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
    EXPECT_NE(page.out.find("Cache-Control: \tno-store, no-cache, must-revalidate, post-check=0, "
                            "pre-check=0"),
              std::string::npos);
    EXPECT_NE(page.out.find("Pragma: no-cache"), std::string::npos);
    EXPECT_EQ(page.out.find("Location:"), std::string::npos);
    EXPECT_NE(page.out.find(">Vantorel<br>Profile: Default<br>"), std::string::npos) << page.out;
    EXPECT_NE(page.out.find(
                  "<br>Domains: 3<br>State: <span "
                  "style=\"color: red; font-family:Verdana,sans-serif;font-size:13px;font-weight: "
                  "bold\">stopped</span>"),
              std::string::npos)
        << page.out;
    EXPECT_NE(page.out.find("<input type=button value=\"Start\" onClick=\"location='/start'\""),
              std::string::npos);
    EXPECT_EQ(page.out.find("<select"), std::string::npos) << "one profile: no selector";

    const Answer start = Curl({"-i", "-u", "admin:s3cret", QString::fromStdString(Url("/start"))});
    EXPECT_NE(start.out.find("Location: /"), std::string::npos) << start.out;
    EXPECT_NE(start.out.find("\r\n\r\n" + RedirectBody()), std::string::npos) << start.out;
    EXPECT_EQ(stack.starts, 1);
    EXPECT_NE(Curl({"-u", "admin:s3cret", QString::fromStdString(Url())}).out.find("color: green"),
              std::string::npos);
    EXPECT_EQ(Code("/stop", "admin:s3cret"), "200");
    EXPECT_EQ(stack.stops, 1);
    EXPECT_EQ(Code("/stop", "admin:s3cret"), "200")
        << "a command in the wrong state shows the page";
    EXPECT_EQ(stack.stops, 1);
    EXPECT_EQ(Code("/", "admin:s3cret", {"-X", "POST"}), "405");
}

TEST_F(RemoteServerTest, NoOtherUserGetsInWhateverThePassword) {
    RemoteServer server(panel, stack);
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(Code("/", ""), "401");
    const Answer challenge = Curl({"-i", QString::fromStdString(Url())});
    EXPECT_NE(challenge.out.find("WWW-Authenticate: Basic realm=\"Vantorel Authorization\""),
              std::string::npos)
        << challenge.out;
    EXPECT_EQ(Code("/START", "Admin:s3cret"), "401");
    // After a failure the client waits before any password of its is looked at, the right one
    // too.
    EXPECT_EQ(Code("/START", "admin:s3cret"), "429");

    // Every password the clock-based fallback could have produced during this minute, for a user
    // name that is not the configured one: one curl run, kept-alive requests.
    QTemporaryFile config;
    ASSERT_TRUE(config.open());
    const QTime now = QTime::currentTime();
    int requests = 0;
    for (int second = 0; second < 60; ++second) {
        const QString clock = now.addSecs(second - now.second()).toString("hh:mm:ss");
        for (int n = 0; n <= 99; ++n) {
            const QByteArray guess = QCryptographicHash::hash((clock + QString::number(n)).toUtf8(),
                                                              QCryptographicHash::Md5)
                                         .toHex();
            config.write(QByteArray(requests > 0 ? "next\n" : "") + "url = \"" +
                         QByteArray::fromStdString(Url("/START")) + "\"\nuser = \"root:" + guess +
                         "\"\noutput = \"/dev/null\"\nwrite-out = \"%{http_code}\\n\"\n");
            ++requests;
        }
    }
    config.close();
    const Answer all = Curl({"--config", config.fileName()});
    ASSERT_EQ(all.exitCode, 0) << all.out;
    const QStringList codes = QString::fromStdString(all.out).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(codes.size(), requests);
    EXPECT_EQ(codes.count("401") + codes.count("429"), requests);
    EXPECT_LT(codes.count("401"), 10) << "the guesses were slowed down";
    EXPECT_EQ(stack.starts, 0);
    // Once the wait is over the right password gets in.
    QDeadlineTimer limit(150000);
    while (Code("/", "admin:s3cret") != "200" && !limit.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(Code("/", "admin:s3cret"), "200");
}

TEST_F(RemoteServerTest, CrossSiteCommandsAreRefusedAndThePageOwnLinksWork) {
    RemoteServer server(panel, stack);
    panel.PanelState = 2;
    ASSERT_TRUE(server.Start());
    const QString own = QString::fromStdString(Url());
    EXPECT_EQ(Code("/STOP", "admin:s3cret", {"-H", "Sec-Fetch-Site: cross-site"}), "403");
    EXPECT_EQ(Code("/STOP", "admin:s3cret", {"-H", "Origin: http://evil.example"}), "403");
    EXPECT_EQ(Code("/STOP", "admin:s3cret", {"-e", "http://127.0.0.1:8080/page.html"}), "403");
    EXPECT_EQ(stack.stops, 0);
    EXPECT_EQ(panel.PanelState, 2);
    // The status page itself may be asked from anywhere: it changes nothing.
    EXPECT_EQ(Code("/", "admin:s3cret", {"-H", "Sec-Fetch-Site: cross-site"}), "200");
    EXPECT_EQ(Code("/stop", "admin:s3cret", {"-H", "Sec-Fetch-Site: same-origin", "-e", own}),
              "200");
    EXPECT_EQ(stack.stops, 1);
}

TEST_F(RemoteServerTest, EmptyPasswordOpensOnlyOnLoopback) {
    panel.RemotePassword = "";
    {
        RemoteServer server(panel, stack);
        panel.PanelState = 2;
        ASSERT_TRUE(server.Start());
        EXPECT_EQ(Code("/", ""), "200") << "no login prompt on the loopback address";
        // A page whose name was rebound to this address does not get through.
        const QString port = QString::fromStdString(panel.RemotePort);
        EXPECT_EQ(Code("/stop", "", {"-H", "Host: attacker.example:" + port}), "421");
        EXPECT_EQ(stack.stops, 0);
        // A name the user gave the machine is the page's own.
        panel.RemoteHostNames = {"devbox.lan"};
        EXPECT_EQ(Code("/", "", {"-H", "Host: DevBox.lan:" + port}), "200");
        // HEAD gets the page's headers, no body, and runs no command.
        const Answer head = Curl({"-I", QString::fromStdString(Url("/stop"))});
        EXPECT_NE(head.out.find("HTTP/1.1 200"), std::string::npos) << head.out;
        EXPECT_NE(head.out.find("Content-Length: "), std::string::npos) << head.out;
        EXPECT_EQ(head.out.find("<html>"), std::string::npos) << head.out;
        EXPECT_EQ(stack.stops, 0);
        panel.PanelState = 0;
    }
    panel.RemoteAddress = "0.0.0.0";
    RemoteServer server(panel, stack);
    EXPECT_FALSE(server.Start());
    EXPECT_FALSE(server.IsListening());
    EXPECT_EQ(Code("/", ""), "000") << "nothing listens";
    EXPECT_NE(root.Read("userdata/logs/main.log").find("has no password"), std::string::npos);
}

TEST_F(RemoteServerTest, StartedAgainRightAfterAStopListensOnTheSamePort) {
    // A save that changes the page's settings stops and starts it within one handler.
    RemoteServer server(panel, stack);
    ASSERT_TRUE(server.Start());
    server.Stop();
    EXPECT_TRUE(server.Start()) << "the stopped listener still held the port";
    EXPECT_EQ(std::to_string(server.Port()), panel.RemotePort);
    EXPECT_EQ(Code("/", "admin:s3cret"), "200");
}

TEST_F(RemoteServerTest, BusyPortSwitchesTheSettingOffAndSaysSoInTheLog) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    panel.RemotePort = std::to_string(holder.serverPort());
    RemoteServer server(panel, stack);
    EXPECT_FALSE(server.Start());
    EXPECT_FALSE(panel.RemoteEnabled);
    EXPECT_NE(root.Read("userdata/logs/main.log").find("  " + panel.Var("sv29")),
              std::string::npos);
}

TEST_F(RemoteServerTest, ManyRequestsDuringAStartRunOneStart) {
    constexpr int kRequests = 200;
    // Line-buffered, each answer's code arrives as the answer does. Fewer connections at once
    // than the page's listen backlog (10): a burst beyond it is dropped by the system as soon as
    // the page is slow to accept, and then waits on TCP's retries, whatever the page does.
    constexpr int kConnections = 8;
    QStringList args{"-oL",
                     "curl",
                     "-s",
                     "--parallel",
                     "--parallel-immediate",
                     "--parallel-max",
                     QString::number(kConnections),
                     "-u",
                     "admin:s3cret",
                     "-w",
                     "%{http_code}\n"};
    for (int i = 0; i < kRequests; ++i)
        args << "-o"
             << "/dev/null" << QString::fromStdString(Url("/START"));
    QProcess curl;
    QByteArray codes;
    // The start keeps serving requests while it runs, as the real one does in its waits, and
    // ends once every other request has had its answer.
    stack.onStart = [&] {
        panel.PanelState = 1;
        QDeadlineTimer limit(120000);
        while (codes.count('\n') < kRequests - 1 && !limit.hasExpired()) {
            panel.Host.Pump();
            codes += curl.readAllStandardOutput();
        }
        panel.PanelState = 2;
    };
    RemoteServer server(panel, stack);
    ASSERT_TRUE(server.Start());
    curl.start("stdbuf", args);
    for (QDeadlineTimer limit(120000); curl.state() != QProcess::NotRunning && !limit.hasExpired();)
        panel.Host.Pump();
    codes += curl.readAllStandardOutput();
    EXPECT_EQ(QString::fromLatin1(codes).split('\n', Qt::SkipEmptyParts).count("200"), kRequests)
        << codes.toStdString();
    EXPECT_EQ(stack.starts, 1);
    EXPECT_EQ(panel.PanelState, 2);
}

TEST_F(RemoteServerTest, SwitchesProfileByItsLinkAndRestartsTheStack) {
    std::filesystem::copy_file(root.Path("userdata/profiles/Default.ini"),
                               root.Path("userdata/profiles/Work (2).ini"));
    // A file the panel could not load as a profile is not offered.
    root.Write("userdata/profiles/Bad&Name.ini", "[main]\n");
    panel.PanelState = 2;
    RemoteServer server(panel, stack);
    ASSERT_TRUE(server.Start());
    const std::string page = Curl({"-u", "admin:s3cret", QString::fromStdString(Url())}).out;
    EXPECT_NE(page.find("<option value=\"" + Md5Hex("Default", false) +
                        "\" selected>Default</option><option value=\"" + Md5Hex("Work (2)", false) +
                        "\">Work (2)</option></select>"),
              std::string::npos)
        << page;
    EXPECT_EQ(Code("/" + Md5Hex("Work (2)", false), "admin:s3cret"), "200");
    EXPECT_EQ(panel.ProfileName, "Work (2)");
    EXPECT_EQ(IniFile::Load(root.Path("userdata/init.ini")).ReadString("main", "profile", ""),
              "Work (2)");
    EXPECT_EQ(stack.stops, 1);
    EXPECT_EQ(stack.starts, 1) << "the running stack is started again";
    EXPECT_NE(TrayHint(panel).find("Work (2)"), std::string::npos) << "the settings reloaded";
}

}  // namespace
}  // namespace vantorel::ui
