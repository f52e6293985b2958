#include "ui/tray/log_viewer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/stack/start.h"
#include "support/test_root.h"

namespace vantorel::ui {
namespace {

// A front end whose only window is the log viewer, as the tray panel opens it.
class ViewerHost : public PanelHost {
  public:
    void OpenLogViewer(int page) override {
        if (viewer) viewer->OpenLogsOn(page);
    }
    void ShowStackLook(StackLook look) override {
        if (viewer) viewer->ShowStackLook(look);
    }
    LogViewer* viewer = nullptr;
};

struct LogViewerTest : ::testing::Test {
    LogViewerTest() : panel(f.os, host, f.clock) {
        panel.RootDir = f.root.Dir();
        panel.LangName = "English";
        LoadSettings(panel);
        LoadLanguage(panel);
        viewer = std::make_unique<LogViewer>(panel);
        host.viewer = viewer.get();
    }
    void Set(const std::string& key, const std::string& value) {
        panel.Settings.SetVar(key, value);
    }
    std::string Log(const std::string& name) { return f.root.Path("userdata/logs/" + name); }
    QString Shown(int tab) { return viewer->View(tab)->Text(); }

    test::PanelFixture f;
    ViewerHost host;
    Panel panel;
    std::unique_ptr<LogViewer> viewer;
};

TEST_F(LogViewerTest, FailedStartOpensThePanelLogNamingThePortsHolder) {
    for (const char* driver : {"memcachedriver", "mysql_driver", "dnsdriver", "pg_driver",
                               "mongo_driver", "redisdriver"})
        Set(driver, "none");
    Set("ftp", "0");
    Set("selfhosts", "1");
    Set("balloon", "0");
    Set("astart", "0");
    Set("ip", "127.0.0.1");
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost));
    Set("httpport", std::to_string(holder.serverPort()));
    viewer->OpenLogsOn(5);  // the viewer was left on another tab
    viewer->hide();

    {
        test::KeepTempVariables keep;  // a start points TMP and TEMP into the root folder
        MStart(panel);
    }

    EXPECT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->Tabs()->currentIndex(), 0);
    const QString line = "Port " + QString::number(holder.serverPort()) +
                         " is used by another program: " + QApplication::applicationFilePath();
    EXPECT_TRUE(Shown(0).contains(line)) << Shown(0).toStdString();
    // The caret sits on the last line, where the failure is told, and that line is in view.
    LogView* view = viewer->View(0);
    EXPECT_EQ(view->CurrentLine(), view->LineCount() - 1);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    EXPECT_TRUE(viewer->ClearButton()->isEnabled());
    // What the user sees (real pixels when the tests run under Xvfb).
    std::filesystem::create_directories(VANTOREL_BINARY_DIR "/screenshots");
    viewer->grab().save(VANTOREL_BINARY_DIR "/screenshots/log-viewer-failed-start.png");
}

TEST_F(LogViewerTest, TabsShowTheirLogsInTheirEncodings) {
    Set("mysql_driver", "MariaDB-10.11");
    Set("mysql_log", "1");
    f.root.Write("userdata/logs/MariaDB-10.11_queries.log", "SELECT '\xCF\xF0\xE8\xE2\xE5\xF2'\n");
    f.root.Write("userdata/logs/PHP-8.2_error.log",
                 "PHP Warning: a\r\n\r\n\r\nPHP Warning: b\r\n\r\n");
    f.root.Write("userdata/logs/main.log", "\xEF\xBB\xBF  Запуск\n");
    viewer->OpenLogsOn(6);
    EXPECT_TRUE(viewer->EncodingBox()->isVisible());
    viewer->EncodingBox()->setCurrentText("CP1251");  // reloads every tab
    EXPECT_EQ(Shown(6), "SELECT 'Привет'");
    viewer->Tabs()->setCurrentIndex(5);
    EXPECT_FALSE(viewer->EncodingBox()->isVisible());
    EXPECT_EQ(Shown(5), "PHP Warning: a\nPHP Warning: b");
    viewer->Tabs()->setCurrentIndex(0);
    EXPECT_EQ(Shown(0), "Запуск");

    // A tab that the profile no longer has is left for the panel's own log.
    viewer->Tabs()->setCurrentIndex(6);
    Set("mysql_driver", "none");
    viewer->OpenLogs();
    EXPECT_EQ(viewer->Tabs()->currentIndex(), 0);
    EXPECT_FALSE(viewer->Tabs()->isTabVisible(6));
}

TEST_F(LogViewerTest, TailOfALargeLogOnly) {
    Set("logreadsize", "1");
    std::string big;
    for (int line = 0; line < 1000; ++line)
        big += "entry " + std::to_string(line) + "\n";
    f.root.Write("userdata/logs/main.log", big);
    viewer->OpenLogs();
    EXPECT_TRUE(Shown(0).endsWith("entry 999"));
    EXPECT_FALSE(Shown(0).contains("entry 1\n"));
    EXPECT_LE(Shown(0).size(), 1024);
}

// A line wider than the view ends in an ellipsis; its tooltip holds all of it (a huge line up to
// a limit), a line that fits has none.
TEST_F(LogViewerTest, TooltipHoldsALineTheViewCuts) {
    const std::string wide =
        "PHP Fatal error: " + std::string(600, 'w') + " in /srv/site/index.php";
    const std::string huge(LogView::kTipCharacters + 100, 'h');
    f.root.Write("userdata/logs/main.log", "short\n" + wide + "\n" + huge + "\n");
    viewer->OpenLogs();
    LogView* view = viewer->View(0);
    const int row = view->fontMetrics().lineSpacing();
    const auto tipOfRow = [&](int line) { return view->LineTip(QPoint(10, line * row + row / 2)); };
    EXPECT_EQ(tipOfRow(0), QString());
    EXPECT_EQ(tipOfRow(1).toStdString(), wide);
    EXPECT_EQ(tipOfRow(2).size(), LogView::kTipCharacters + 1);
    EXPECT_TRUE(tipOfRow(2).startsWith(QString::fromStdString(huge.substr(0, 100))));
    EXPECT_EQ(tipOfRow(5), QString());  // below the last line
}

TEST_F(LogViewerTest, FollowsAGrowingLogWhileTheStackRuns) {
    const std::string path = f.root.Write("userdata/logs/main.log", "first\n");
    viewer->OpenLogs();
    viewer->ShowStackLook(StackLook::Running);
    EXPECT_FALSE(viewer->ClearButton()->isEnabled());
    EXPECT_FALSE(viewer->ClearAllButton()->isEnabled());
    {
        std::ofstream out(path, std::ios::app);
        out << "second\nthi";  // a line still being written is not shown yet
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0) == "first\nsecond"; }, 20000))
        << Shown(0).toStdString();
    {
        std::ofstream out(path, std::ios::app);
        out << "rd\n";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0) == "first\nsecond\nthird"; }, 20000))
        << Shown(0).toStdString();

    // A log that a start's clean-up removed and a module writes again is read afresh.
    std::filesystem::remove(path);
    f.root.Write("userdata/logs/main.log", "new\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return Shown(0) == "new"; }, 20000))
        << Shown(0).toStdString();

    viewer->ShowStackLook(StackLook::Stopped);
    EXPECT_TRUE(viewer->ClearButton()->isEnabled());
    EXPECT_FALSE(viewer->Following());
}

TEST_F(LogViewerTest, ClearDeletesTheTabsLogsAndTheTabStays) {
    Set("http_log", "1");
    f.root.Write("userdata/logs/main.log", "panel\n");
    f.root.Write("userdata/logs/Nginx-1.22_queries.log", "GET /\n");
    f.root.Write("userdata/logs/Nginx-1.22_http_access.log", "GET /\n");
    f.root.Write("userdata/logs/PHP-8.2_error.log", "warning\n");
    viewer->OpenLogsOn(1);
    viewer->ClearButton()->click();
    EXPECT_FALSE(std::filesystem::exists(Log("Nginx-1.22_queries.log")));
    EXPECT_FALSE(std::filesystem::exists(Log("Nginx-1.22_http_access.log")));
    EXPECT_TRUE(std::filesystem::exists(Log("main.log")));
    viewer->Tabs()->setCurrentIndex(0);
    viewer->ClearButton()->click();
    EXPECT_FALSE(std::filesystem::exists(Log("main.log")));
    EXPECT_TRUE(viewer->Tabs()->isTabVisible(0));
    EXPECT_EQ(Shown(0), "");
    viewer->ClearAllButton()->click();
    EXPECT_FALSE(std::filesystem::exists(Log("PHP-8.2_error.log")));
}

TEST_F(LogViewerTest, SearchDownUpAndNotFound) {
    f.root.Write("userdata/logs/main.log", "alpha Beta\nbeta gamma\n");
    viewer->OpenLogs();
    LogView* view = viewer->View(0);
    const auto found = [&] {
        const LogView::Found at = view->LastFound();
        return std::make_pair(at.line, at.column);
    };
    view->SelectLines(0, 0);
    ASSERT_TRUE(viewer->FindText("beta", false, true));
    EXPECT_EQ(found(), std::make_pair(0, 6));
    EXPECT_EQ(view->SelectedText(), "Beta");
    ASSERT_TRUE(viewer->FindText("beta", true, true));
    EXPECT_EQ(found(), std::make_pair(1, 0));
    // Up from a match finds what lies before it, on its line and above.
    ASSERT_TRUE(viewer->FindText("a", true, false));
    EXPECT_EQ(found(), std::make_pair(0, 9));
    ASSERT_TRUE(viewer->FindText("alpha", true, false));
    EXPECT_EQ(found(), std::make_pair(0, 0));
    // Whole lines are selected and copied.
    view->SelectLines(1, 0);
    EXPECT_EQ(view->SelectedText(), "alpha Beta\nbeta gamma");

    EXPECT_FALSE(viewer->FindText("delta", false, true));
    EXPECT_FALSE(viewer->FindText("delta", false, true));
    const auto boxes = viewer->findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 1);  // one not-found box at a time
    EXPECT_EQ(boxes[0]->text(), "Text not found: \"delta\"");
    boxes[0]->close();

    viewer->Search();
    ASSERT_NE(viewer->SearchDialog(), nullptr);
    EXPECT_TRUE(viewer->SearchDialog()->isVisible());
    viewer->hide();
    EXPECT_FALSE(viewer->SearchDialog()->isVisible());
}

TEST_F(LogViewerTest, MailTabOpensTheCaughtMessages) {
    std::vector<std::string> opened;
    viewer->SetEmailOpener([&](const std::string& path) { opened.push_back(path); });
    Set("email", "0");
    f.root.Write("userdata/temp/email/1702480000.eml", "Subject: hi\n\nbody\n");
    viewer->OpenLogsOn(kMailLogTab);
    ASSERT_EQ(viewer->MailList()->count(), 1);
    emit viewer->MailList()->itemActivated(viewer->MailList()->item(0));
    viewer->OpenMailOfLine("13.12.2026 17:00:01 mail to a@b.test subject 1702480000.eml");
    viewer->OpenMailOfLine("only six blank separated parts here");
    Set("email", "1");
    viewer->OpenMailOfLine("13.12.2026 17:00:01 mail to a@b.test subject 1702480000.eml");
    const std::string mail = f.root.Path("userdata/temp/email/1702480000.eml");
    EXPECT_EQ(opened, (std::vector<std::string>{mail, mail}));
}

// The arrow keys step over the tabs whose logs are not there.
TEST_F(LogViewerTest, ArrowKeysSkipHiddenTabs) {
    viewer->OpenLogsOn(0);
    QTabBar* bar = viewer->Tabs()->tabBar();
    std::vector<int> visible;
    for (int i = 0; i < bar->count(); ++i) {
        if (bar->isTabVisible(i)) visible.push_back(i);
    }
    ASSERT_GE(visible.size(), 2u);
    ASSERT_LT(visible.size(), static_cast<std::size_t>(bar->count()));
    bar->setCurrentIndex(visible[0]);
    for (std::size_t step = 1; step < visible.size(); ++step) {
        QTest::keyClick(bar, Qt::Key_Right);
        EXPECT_EQ(bar->currentIndex(), visible[step]);
    }
    QTest::keyClick(bar, Qt::Key_Left);
    EXPECT_EQ(bar->currentIndex(), visible[visible.size() - 2]);
}

// The window opens on about 60 % of the screen, all of it on the screen.
TEST_F(LogViewerTest, OpensOnAUsefulShareOfTheScreen) {
    viewer->OpenLogs();
    const QRect screen = viewer->screen()->availableGeometry();
    EXPECT_GE(viewer->width(), screen.width() * 55 / 100);
    EXPECT_GE(viewer->height(), screen.height() * 55 / 100);
    EXPECT_TRUE(screen.contains(viewer->frameGeometry()));
}

// A language switch while the stack runs (the reload hides the window, the texts change, the
// window opens again): every shown tab is whole on the bar, none behind the scroll buttons.
TEST_F(LogViewerTest, TabsFitTheirCaptionsAfterALanguageSwitch) {
    Set("http_log", "1");
    viewer->OpenLogsOn(0);
    viewer->hide();
    panel.LangName = "Russian";
    LoadLanguage(panel);
    viewer->Retranslate();
    viewer->OpenLogs();
    QApplication::processEvents();
    QTabBar* bar = viewer->Tabs()->tabBar();
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabVisible(i)) continue;
        const QString caption = bar->tabText(i);
        EXPECT_GT(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(caption))
            << caption.toStdString();
        EXPECT_TRUE(bar->rect().contains(bar->tabRect(i))) << caption.toStdString();
    }
}

}  // namespace
}  // namespace vantorel::ui
