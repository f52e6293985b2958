// The tray panel itself (offscreen) on a root folder with real servers, used as a person uses it:
// the menu's Settings, a port changed in the dialog and saved while the stack runs, a profile
// made in the dialog and switched to from the menu. Every question the panel asks is answered OK.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "core/settings/ini_file.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "e2e/qt_application.h"
#include "support/run_command.h"
#include "support/test_root.h"
#include "ui/shell/panel_app.h"

namespace fs = std::filesystem;

namespace vantorel::ui {
namespace {

// Presses OK on every message box as it opens and keeps its text: questions (warnings) and
// errors apart, so a test can say which it expected.
class BoxAnswerer {
  public:
    BoxAnswerer() {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->button(QMessageBox::Ok)) return;
            (box->icon() == QMessageBox::Critical ? errors : questions)
                .push_back(box->text().toStdString());
            box->button(QMessageBox::Ok)->click();
        });
        timer_.start();
    }
    std::vector<std::string> questions, errors;

  private:
    QTimer timer_;
};

// Runs curl while the event loop keeps going (the remote page lives on this thread).
std::string Fetch(const std::string& url, const std::string& format = "") {
    QProcess curl;
    QStringList args{"-s", "--max-time", "10"};
    if (!format.empty())
        args << "-o"
             << "/dev/null"
             << "-w" << QString::fromStdString(format);
    curl.start("curl", args << QString::fromStdString(url));
    while (curl.state() != QProcess::NotRunning)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return curl.readAllStandardOutput().toStdString();
}

// Polls (keeping the event loop going) until the condition holds or the limit passes.
bool PollFor(int seconds, const std::function<bool()>& condition) {
    QDeadlineTimer limit(seconds * 1000);
    while (!limit.hasExpired()) {
        if (condition()) return true;
        QTest::qWait(200);
    }
    return condition();
}

// The menu item with this caption, searched through every submenu.
QAction* MenuItem(QMenu& menu, const std::string& caption) {
    const QString wanted = QString::fromStdString(Trim(caption));
    for (QAction* action : menu.actions()) {
        if (action->menu()) {
            if (QAction* found = MenuItem(*action->menu(), caption)) return found;
        } else if (action->text().trimmed() == wanted) {
            return action;
        }
    }
    return nullptr;
}

std::vector<std::string> MenuProfiles(QMenu& menu, const std::string& caption) {
    for (QAction* action : menu.actions()) {
        if (!action->menu()) continue;
        if (action->text().trimmed() == QString::fromStdString(Trim(caption))) {
            std::vector<std::string> names;
            for (QAction* item : action->menu()->actions())
                names.push_back(item->text().trimmed().toStdString());
            return names;
        }
        auto inner = MenuProfiles(*action->menu(), caption);
        if (!inner.empty()) return inner;
    }
    return {};
}

SettingsDialog* VisibleSettings() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<SettingsDialog*>(window); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

class TraySettingsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::E2eApplication(); }

    void SetUp() override {
        chmod(root.Dir().c_str(), 0755);
        test::CommandResult assembled =
            test::RunCommand("bash " + std::string(VANTOREL_SOURCE_DIR) +
                             "/scripts/assemble-modules.sh --only " + "http,php " + root.Dir());
        ASSERT_EQ(assembled.status, 0) << assembled.out;
        const std::string profile = root.Path("userdata/profiles/Default.ini");
        for (const char* key :
             {"mysql_driver", "pg_driver", "redisdriver", "memcachedriver", "dnsdriver"}) {
            ASSERT_TRUE(WriteIniString(profile, "main", key, "\"none\""));
        }
        WriteIniString(profile, "main", "httpdriver", "\"Nginx-1.22\"");
        WriteIniString(profile, "main", "start", "20");
        WriteIniString(profile, "main", "selfhosts", "0");
        WriteIniString(profile, "ports", "httpport", std::to_string(test::FreePort()));
        WriteIniString(root.Path("userdata/init.ini"), "main", "checkupdate", "0");
        // Not a first start on this machine: no runtime check at start-up.
        root.Write("userdata/ssid.txt", PosixPlatform().MachineId() + "\n");
        root.Write("domains/shop.test/public_html/index.php", "<?php echo 'shop OK';");
        userHosts = test::ReadFile("/etc/hosts");
    }

    void TearDown() override {
        if (app) {
            app->MExit();
            app.reset();
        }
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts);
        EXPECT_EQ(boxes.errors, std::vector<std::string>{});
    }

    std::string Text(const char* key) { return LanguageText(app->GetPanel(), key); }

    int HttpPort() {
        return std::stoi(IniFile::Load(root.Path("userdata/profiles/Default.ini"))
                             .ReadString("ports", "httpport", ""));
    }

    // The panel started as from a desktop's autostart (/start), its stack answering on `port`.
    void StartPanel(int port) {
        app = std::make_unique<PanelApp>(std::vector<std::string>{"/start"}, root.Dir());
        int exitCode = 0;
        ASSERT_TRUE(app->Start(exitCode)) << exitCode;
        Panel& panel = app->GetPanel();
        ASSERT_TRUE(PollFor(120, [&] { return panel.PanelState == 2; }))
            << "the stack did not start";
        ASSERT_TRUE(PollFor(30, [&] { return Answers(port); }));
    }

    static bool Answers(int port) {
        return Fetch("http://shop.test:" + std::to_string(port) + "/") == "shop OK";
    }

    // The dialog's Save with a new HTTP port typed in, on the server page.
    void TypePort(SettingsDialog& dialog, int port) {
        dialog.Pages().setCurrentIndex(1);
        auto* edit = dialog.findChild<QLineEdit*>("Edit20");
        ASSERT_NE(edit, nullptr);
        edit->clear();
        QTest::keyClicks(edit, QString::number(port));
    }

    void Click(SettingsDialog& dialog, const char* button) {
        auto* widget = dialog.findChild<QPushButton*>(button);
        ASSERT_NE(widget, nullptr) << button;
        QTest::mouseClick(widget, Qt::LeftButton);
    }

    test::TempRoot root{true};
    test::KeepTempVariables keepTemp;
    std::string userHosts;
    BoxAnswerer boxes;
    std::unique_ptr<PanelApp> app;
};

TEST_F(TraySettingsTest, APortSavedInTheDialogAndANewProfileTakeEffectOnTheRunningStack) {
    const int firstPort = HttpPort();
    ASSERT_NO_FATAL_FAILURE(StartPanel(firstPort));
    Panel& panel = app->GetPanel();

    // Settings from the tray menu; the HTTP port and the remote page changed and saved.
    QAction* settings = MenuItem(app->Menu(), Text("sv19"));
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isEnabled());
    // Menu items act once the menu has closed, from the event loop.
    settings->trigger();
    ASSERT_TRUE(PollFor(10, [] { return VisibleSettings() != nullptr; }));
    SettingsDialog* dialog = VisibleSettings();
    const int secondPort = test::FreePort();
    const int remotePort = test::FreePort();
    dialog->Pages().setCurrentIndex(11);
    dialog->findChild<QLineEdit*>("Edit45")->setText(QString::number(remotePort));
    dialog->findChild<QCheckBox*>("CheckBox5")->setChecked(true);
    TypePort(*dialog, secondPort);
    Click(*dialog, "Button2");
    EXPECT_EQ(boxes.questions, std::vector<std::string>{Text("sv205")});
    EXPECT_TRUE(PollFor(60, [&] { return Answers(secondPort); }))
        << "the stack does not answer on the saved port";
    EXPECT_FALSE(Answers(firstPort));
    const std::string remote = "http://127.0.0.1:" + std::to_string(remotePort) + "/";
    EXPECT_EQ(Fetch(remote, "%{http_code}"), "401") << "the remote page did not start";
    // The dialog was open: the reload shows it again, made anew, on the page it was on.
    dialog = VisibleSettings();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Pages().currentIndex(), 1);
    EXPECT_EQ(dialog->findChild<QLineEdit*>("Edit20")->text().toInt(), secondPort);

    // A new profile made from what the dialog shows (another port), then the two switched from
    // the menu; each switch restarts the stack on the profile's own port.
    const std::string second = "Второй 2";
    const int thirdPort = test::FreePort();
    TypePort(*dialog, thirdPort);
    dialog->findChild<QLineEdit*>("Edit22")->setText(QString::fromStdString(second));
    Click(*dialog, "Button8");
    EXPECT_EQ(boxes.questions.back(), Text("sv207"));
    EXPECT_EQ(panel.ProfileName, second);
    EXPECT_TRUE(PollFor(60, [&] { return Answers(thirdPort); }));
    EXPECT_EQ(MenuProfiles(app->Menu(), Text("sv129")),
              (std::vector<std::string>{"Default", second}));
    EXPECT_EQ(Fetch(remote, "%{http_code}"), "401") << "the remote page was not opened again";

    const std::vector<std::tuple<std::string, int, int>> switches = {
        {"Default", secondPort, thirdPort}, {second, thirdPort, secondPort}};
    for (const auto& [profile, port, gone] : switches) {
        QAction* item = MenuItem(app->Menu(), profile);
        ASSERT_NE(item, nullptr) << profile;
        item->trigger();
        ASSERT_TRUE(PollFor(120, [&] { return panel.ProfileName == profile; })) << profile;
        EXPECT_EQ(boxes.questions.back(), Text("sv206"));
        EXPECT_EQ(IniFile::Load(root.Path("userdata/init.ini")).ReadString("main", "profile", ""),
                  profile);
        EXPECT_TRUE(PollFor(60, [&, port = port] { return Answers(port); })) << profile;
        EXPECT_FALSE(Answers(gone)) << profile;
    }
}

// The profile menu restarts the stack through its own stop and start; an Exit chosen in the
// middle (from a signal, the channel or a second copy) must still end the panel and the stack once
// that restart is over, as it does for the menu's Start.
TEST_F(TraySettingsTest, AnExitChosenDuringAProfileRestartEndsThePanelAndTheStack) {
    const int port = HttpPort();
    // The menu lists profiles when there is more than one.
    fs::copy_file(root.Path("userdata/profiles/Default.ini"),
                  root.Path("userdata/profiles/Second.ini"));
    ASSERT_NO_FATAL_FAILURE(StartPanel(port));
    Panel& panel = app->GetPanel();

    QTimer exitWhenBusy;
    exitWhenBusy.setInterval(1);
    QObject::connect(&exitWhenBusy, &QTimer::timeout, [&] {
        if (panel.PanelState != 1) return;
        exitWhenBusy.stop();
        app->MExit();
    });
    exitWhenBusy.start();
    QAction* item = MenuItem(app->Menu(), "Second");
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(PollFor(120, [&] { return panel.ExitRequested; }))
        << "the exit asked during the restart was dropped";
    EXPECT_FALSE(exitWhenBusy.isActive()) << "the restart never got busy";
    EXPECT_EQ(panel.PanelState, 0);
    EXPECT_FALSE(Answers(port));
}

}  // namespace
}  // namespace vantorel::ui
