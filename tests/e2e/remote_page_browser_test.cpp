// The remote control page in a real browser: headless Chromium logs in, switches the profile,
// presses Start and sees the real stack running, then presses Stop. Chromium is driven through
// its DevTools protocol over a pipe; the page's server runs on this thread, so every wait here
// keeps the event loop turning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>

#include "core/settings/ini_file.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "core/stack/stack_control.h"
#include "e2e/qt_application.h"
#include "support/run_command.h"
#include "support/test_root.h"
#include "ui/tray/remote_server.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// Three minutes, the deadline for each wait on the browser: one command's answer in Call, a
// panel-side check in WaitUntil, a page condition in WaitFor.
constexpr int kLongWaitMs = 180000;

// Blocks for at most `ms` waiting for events and handles them, so the remote page's server, which
// lives on this thread, answers the browser while a loop here waits.
void Turn(int ms = 20) {
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, ms);
}

// Each Pump handles pending events for up to 10 ms without waiting for new ones, so the remote
// server keeps answering during whatever the panel does between pumps.
class PumpingHost : public PanelHost {
  public:
    void Pump() override { QCoreApplication::processEvents(QEventLoop::AllEvents, 10); }
};

// Chromium's DevTools protocol over --remote-debugging-pipe: JSON messages ended by a NUL byte,
// commands on the child's fd 3, answers and events on its fd 4.
class Browser {
  public:
    // Returns false if a pipe cannot be made or Chromium has not started within 30 seconds.
    bool Launch(const QString& profileDir) {
        if (pipe(toBrowser_) != 0 || pipe(fromBrowser_) != 0) return false;
        // Receive reads until read() returns nothing; without O_NONBLOCK the read after the last
        // byte would block and stop the event loop.
        fcntl(fromBrowser_[0], F_SETFL, O_NONBLOCK);
        const int childIn = toBrowser_[0], childOut = fromBrowser_[1];
        // Runs in the child between fork and exec, putting the pipe ends on fds 3 and 4.
        process_.setChildProcessModifier([childIn, childOut] {
            dup2(childIn, 3);
            dup2(childOut, 4);
        });
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.start(
            "chromium",
            {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-dev-shm-usage", "--user-data-dir=" + profileDir, "--remote-debugging-pipe",
             "--window-size=800,600", "--host-resolver-rules=MAP site.test 127.0.0.1",
             "about:blank"});
        // The child holds its own copies by now; this side keeps only the write end toward the
        // browser and the read end from it.
        close(toBrowser_[0]);
        close(fromBrowser_[1]);
        return process_.waitForStarted(30000);
    }

    // Asks the browser to close, kills it after 10 seconds, then reaps it before closing this
    // side's pipe ends.
    ~Browser() {
        if (process_.state() != QProcess::NotRunning) {
            Send("Browser.close", {});
            if (!process_.waitForFinished(10000)) process_.kill();
            process_.waitForFinished();
        }
        close(toBrowser_[1]);
        close(fromBrowser_[0]);
    }

    // Sends a command and waits for its answer, answering log-in prompts meanwhile.
    QJsonObject Call(const QString& method, const QJsonObject& params, bool onPage = true) {
        // Any message with another id is dropped, events included.
        const int id = Send(method, params, onPage);
        QDeadlineTimer limit(kLongWaitMs);
        while (!limit.hasExpired()) {
            for (const QJsonObject& message : Receive()) {
                if (message.value("id").toInt() == id) return message;
            }
            Turn();
        }
        // The empty object makes the callers' chained value() lookups yield empty strings, which
        // the tests then see as failures.
        ADD_FAILURE() << "no answer from the browser to " << method.toStdString();
        return {};
    }

    // Waits until `done` (a check on the panel's side) holds. The browser is served meanwhile:
    // every request it makes is held until this side lets it through.
    bool WaitUntil(const std::function<bool()>& done) {
        for (QDeadlineTimer limit(kLongWaitMs); !limit.hasExpired(); Turn()) {
            // Only for its side effects: paused requests and log-in prompts are answered,
            // everything else is discarded.
            Receive();
            if (done()) return true;
        }
        return done();
    }

    // The credentials are stored first because Receive answers log-in prompts with them once
    // Fetch.enable is on. The target commands go with onPage false because no session exists yet;
    // flatten lets the session's commands share this pipe, marked by sessionId. Fetch.enable with
    // the pattern "*" pauses every request until Receive lets it go on.
    bool OpenPage(const QString& user, const QString& password) {
        user_ = user;
        password_ = password;
        const QString target = Call("Target.createTarget", {{"url", "about:blank"}}, false)
                                   .value("result")
                                   .toObject()
                                   .value("targetId")
                                   .toString();
        session_ = Call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false)
                       .value("result")
                       .toObject()
                       .value("sessionId")
                       .toString();
        // Requests pause here so the log-in prompt can be answered as a user would answer it.
        Call("Fetch.enable", {{"handleAuthRequests", true},
                              {"patterns", QJsonArray{QJsonObject{{"urlPattern", "*"}}}}});
        return !session_.isEmpty();
    }

    // The page's text once the loaded page makes `expression` (JavaScript) true, or empty after
    // the long limit. A page still on its way answers nothing and is asked again.
    QString WaitFor(const QString& expression) {
        // A loading page, a false condition or an empty body all give empty text, so the page is
        // asked again after Turn(100).
        QDeadlineTimer limit(kLongWaitMs);
        while (!limit.hasExpired()) {
            const QString text = Evaluate("document.readyState === 'complete' && (" + expression +
                                          ") ? document.body.innerText : ''");
            if (!text.isEmpty()) return text;
            Turn(100);
        }
        return {};
    }

    // returnByValue returns the value itself; anything that is not a string, such as the undefined
    // from a click, comes back empty.
    QString Evaluate(const QString& expression) {
        return Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}})
            .value("result")
            .toObject()
            .value("result")
            .toObject()
            .value("value")
            .toString();
    }

    // Gives the protocol error's message, so an empty string means the navigation was accepted.
    std::string Navigate(const QString& url) {
        return Call("Page.navigate", {{"url", url}})
            .value("error")
            .toObject()
            .value("message")
            .toString()
            .toStdString();
    }

    // The PNG comes base64 encoded; a missing answer decodes to an empty array.
    QByteArray Screenshot() {
        return QByteArray::fromBase64(Call("Page.captureScreenshot", {{"format", "png"}})
                                          .value("result")
                                          .toObject()
                                          .value("data")
                                          .toString()
                                          .toLatin1());
    }

    // Counts the Fetch.authRequired events answered with the stored credentials.
    int authPrompts = 0;

  private:
    int Send(const QString& method, const QJsonObject& params, bool onPage = true) {
        // Ids start at 1 and only grow, so each answer matches one command.
        QJsonObject message{{"id", ++lastId_}, {"method", method}, {"params", params}};
        if (onPage && !session_.isEmpty()) message.insert("sessionId", session_);
        QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
        // The pipe protocol ends each JSON message with a NUL byte.
        bytes.append('\0');
        // write() may take only part of the bytes. On an error the rest is dropped and the
        // caller's wait runs out.
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = write(toBrowser_[1], bytes.constData() + done, bytes.size() - done);
            if (n <= 0) break;
            done += n;
        }
        return lastId_;
    }

    // Everything the browser has sent so far; paused requests are let through on the way.
    std::vector<QJsonObject> Receive() {
        char chunk[65536];
        // Drains everything available; a large answer such as a screenshot may span several chunks
        // and several calls.
        for (ssize_t n; (n = read(fromBrowser_[0], chunk, sizeof chunk)) > 0;)
            buffer_.append(chunk, n);
        std::vector<QJsonObject> messages;
        // A message without its NUL yet stays in buffer_ until a later call completes it.
        for (qsizetype end; (end = buffer_.indexOf('\0')) >= 0;) {
            const QJsonObject message = QJsonDocument::fromJson(buffer_.left(end)).object();
            buffer_.remove(0, end + 1);
            const QString method = message.value("method").toString();
            const QJsonObject params = message.value("params").toObject();
            if (method == "Fetch.requestPaused") {
                // The answers to these Sends arrive later with ids no Call waits for, so Call
                // drops them.
                Send("Fetch.continueRequest", {{"requestId", params.value("requestId")}});
            } else if (method == "Fetch.authRequired") {
                ++authPrompts;
                Send("Fetch.continueWithAuth",
                     {{"requestId", params.value("requestId")},
                      {"authChallengeResponse", QJsonObject{{"response", "ProvideCredentials"},
                                                            {"username", user_},
                                                            {"password", password_}}}});
            } else {
                messages.push_back(message);
            }
        }
        return messages;
    }

    QProcess process_;
    // Both stay -1 until Launch makes the pipes.
    int toBrowser_[2] = {-1, -1};
    int fromBrowser_[2] = {-1, -1};
    QByteArray buffer_;
    QString session_, user_, password_;
    int lastId_ = 0;
};

class RemotePageBrowserTest : public ::testing::Test {
  protected:
    // Makes sure the one offscreen Qt application exists, for the event loop the remote server and
    // the waits use.
    RemotePageBrowserTest() : panel(os, host, clock) { test::E2eApplication(); }

    void SetUp() override {
        if (QStandardPaths::findExecutable("chromium").isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        // Lets users other than the owner enter the root folder, such as the user the servers run
        // as.
        chmod(root.Dir().c_str(), 0755);
        test::CommandResult assembled =
            test::RunCommand("bash " + std::string(VANTOREL_SOURCE_DIR) +
                             "/scripts/assemble-modules.sh --only http,php " + root.Dir());
        ASSERT_EQ(assembled.status, 0) << assembled.out;
        root.Write("domains/site.test/public_html/index.html", "static site.test\n");
        const std::string profile = root.Path("userdata/profiles/Default.ini");
        // Only the HTTP and PHP modules are assembled, so every database driver is turned off.
        for (const char* key : {"mysql_driver", "pg_driver", "redisdriver", "memcachedriver"})
            WriteIniString(profile, "main", key, "none");
        WriteIniString(profile, "main", "start", "20");
        WriteIniString(profile, "main", "selfhosts", "0");
        // A second profile with the same settings, which the page's chooser offers as its second
        // option.
        fs::copy_file(profile, root.Path("userdata/profiles/Second.ini"));

        // The same password that OpenPage gives for the log-in prompt.
        test::RemotePageOn(root, "page-s3cret");
        panel.RootDir = root.Dir();
        panel.LangName = "English";
        panel.PanelReady = true;
        ChangeLang(panel);
    }

    void TearDown() override {
        // 2 is the running state, as the test reads it after Start.
        if (panel.PanelState == 2) MStop(panel);
    }

    QString Url(const std::string& path = "/") const {
        return QString::fromStdString("http://127.0.0.1:" + panel.RemotePort + path);
    }

    test::TempRoot root{true};
    // The stack's start points TMP and TEMP at this root's temp folder, which goes with the test.
    test::KeepTempVariables keepTemp;
    PosixPlatform os;
    PumpingHost host;
    Clock clock;
    Panel panel;
};

// Every wait in this test turns the event loop, since the server and the stack control run on this
// thread.
TEST_F(RemotePageBrowserTest, LogsInSwitchesProfileStartsAndStopsTheStack) {
    PanelStack stack(panel);
    ui::RemoteServer server(panel, stack);
    ASSERT_TRUE(server.Start());
    QTemporaryDir browserProfile;
    Browser browser;
    ASSERT_TRUE(browser.Launch(browserProfile.path()));
    ASSERT_TRUE(browser.OpenPage("admin", "page-s3cret"));

    EXPECT_EQ(browser.Navigate(Url()), "");
    QString text = browser.WaitFor("document.body.innerText.includes('State: stopped')");
    ASSERT_FALSE(text.isEmpty()) << browser.Evaluate("document.body.innerText").toStdString();
    // At least one log-in prompt shows the page asked for credentials and Receive answered it.
    EXPECT_GE(browser.authPrompts, 1);

    // The profile chooser's own link.
    browser.Evaluate(
        "(() => { const s = document.querySelector('select');"
        " s.value = s.options[1].value; s.dispatchEvent(new Event('change')); })()");
    // The change is checked on the panel's side and in init.ini, not only on the page.
    ASSERT_TRUE(browser.WaitUntil([&] { return panel.ProfileName == "Second"; }));
    EXPECT_EQ(IniFile::Load(root.Path("userdata/init.ini")).ReadString("main", "profile", ""),
              "Second");
    // After the switch the page is back at '/' with Second selected.
    text = browser.WaitFor(
        "location.pathname === '/' && "
        "document.querySelector('select').selectedOptions[0].text === 'Second'");
    EXPECT_NE(text.indexOf("Profile: Second"), -1) << text.toStdString();

    browser.Evaluate("document.querySelector('input[value=\"Start\"]').click()");
    text = browser.WaitFor("document.body.innerText.includes('State: running')");
    ASSERT_FALSE(text.isEmpty()) << browser.Evaluate("document.body.innerText").toStdString();
    // The stack now runs: site.test answers from the real HTTP server.
    EXPECT_EQ(panel.PanelState, 2);
    EXPECT_EQ(test::RunCommand("curl -s --max-time 10 --resolve site.test:8080:127.0.0.1 "
                               "http://site.test:8080/")
                  .out,
              "static site.test\n");

    // The screenshot goes into the build folder's screenshots/ for people to look at.
    const std::string shots = std::string(VANTOREL_BINARY_DIR) + "/screenshots";
    QDir().mkpath(QString::fromStdString(shots));
    QFile shot(QString::fromStdString(shots + "/remote-page.png"));
    ASSERT_TRUE(shot.open(QIODevice::WriteOnly));
    shot.write(browser.Screenshot());
    shot.close();

    // Another site's page cannot stop it through the log-in the browser remembers.
    root.Write("domains/site.test/public_html/attack.html",
               "<script>location = '" + Url("/STOP").toStdString() + "';</script>\n");
    // The browser still holds the page's log-in, yet the request to /STOP from site.test's page is
    // refused and the stack keeps running.
    EXPECT_EQ(browser.Navigate("http://site.test:8080/attack.html"), "");
    text = browser.WaitFor("location.pathname === '/STOP'");
    EXPECT_NE(text.indexOf("refused"), -1) << text.toStdString();
    EXPECT_EQ(panel.PanelState, 2);

    // Back on the page itself, its own Stop button does stop the stack, to state 0.
    EXPECT_EQ(browser.Navigate(Url()), "");
    ASSERT_FALSE(browser.WaitFor("document.body.innerText.includes('State: running')").isEmpty());
    browser.Evaluate("document.querySelector('input[value=\"Stop\"]').click()");
    ASSERT_FALSE(browser.WaitFor("document.body.innerText.includes('State: stopped')").isEmpty());
    EXPECT_EQ(panel.PanelState, 0);
}

}  // namespace
}  // namespace vantorel
