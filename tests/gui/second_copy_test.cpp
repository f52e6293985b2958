// Two real tray panels on one root folder: the second hands its command to the first over the
// local channel and ends; the first carries it out. Both run on the offscreen platform.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <vector>

#include "core/settings/ini_file.h"
#include "gui/panel_copy.h"
#include "platform/local_channel.h"
#include "support/assembled_root.h"
#include "support/test_root.h"

namespace vantorel::ui {
namespace {

class SecondCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // No servers: a start is quick and needs nothing outside the root folder.
        for (const char* key : {"httpdriver", "mysql_driver", "pg_driver", "redisdriver",
                                "memcachedriver", "dnsdriver", "mongo_driver"}) {
            ASSERT_TRUE(
                WriteIniString(root_.Path("userdata/profiles/Default.ini"), "main", key, "none"));
        }
        // The main log keeps every start's lines.
        ASSERT_TRUE(WriteIniString(root_.Path("userdata/init.ini"), "main", "clearlogs", "0"));
        Launch();
    }
    void Launch() {
        first_.setProcessEnvironment(Offscreen());
        first_.setProcessChannelMode(QProcess::ForwardedChannels);
        first_.start(kPanel, {"--root", QString::fromStdString(root_.Dir())});
        ASSERT_TRUE(first_.waitForStarted());
        // Up once it holds the root folder and takes requests on its channel.
        ASSERT_TRUE(test::WaitFor(60, [&] {
            return !PanelLockHolder(root_.Path("userdata/panel.lock")).empty() &&
                   RunCopy(root_, "/show").code == 0;
        }));
    }
    void TearDown() override {
        if (first_.state() != QProcess::NotRunning) {
            first_.terminate();
            first_.waitForFinished(30000);
        }
    }

    test::TempRoot root_{true};
    QProcess first_;
};

TEST_F(SecondCopyTest, CommandsReachTheFirstPanelWhichStaysAlone) {
    const Copy hidden = RunCopy(root_, "/hide");
    EXPECT_EQ(hidden.code, 0) << hidden.output.toStdString();
    EXPECT_TRUE(hidden.output.contains("hidden")) << hidden.output.toStdString();
    // A stopped stack: /stop changes nothing and says so.
    const Copy stop = RunCopy(root_, "/stop");
    EXPECT_EQ(stop.code, 0) << stop.output.toStdString();
    EXPECT_TRUE(stop.output.contains("not running")) << stop.output.toStdString();
    // vantorelctl hands over to the tray panel the same way.
    QProcess ctl;
    ctl.setProcessChannelMode(QProcess::MergedChannels);
    ctl.start(QStringLiteral(VANTOREL_BINARY_DIR "/vantorelctl"),
              {"--root", QString::fromStdString(root_.Dir()), "stop"});
    ASSERT_TRUE(ctl.waitForFinished(120000));
    EXPECT_EQ(ctl.exitCode(), 0) << ctl.readAll().toStdString();
    // Ten copies at once: each is answered, and still one panel holds the root folder.
    std::vector<std::unique_ptr<QProcess>> copies;
    for (int i = 0; i < 10; ++i) {
        copies.push_back(std::make_unique<QProcess>());
        copies.back()->setProcessEnvironment(Offscreen());
        copies.back()->start(kPanel, {"/show", "--root", QString::fromStdString(root_.Dir())});
    }
    for (auto& copy : copies) {
        ASSERT_TRUE(copy->waitForFinished(120000));
        EXPECT_EQ(copy->exitCode(), 0) << copy->readAll().toStdString();
    }
    EXPECT_EQ(first_.state(), QProcess::Running);
    EXPECT_NE(PanelLockHolder(root_.Path("userdata/panel.lock")).find("tray panel"),
              std::string::npos);
}

// Each command acts on the stack's state, whoever started it: /start leaves a running stack
// alone, /restart leaves a stopped one stopped.
TEST_F(SecondCopyTest, StartAndRestartFollowTheStacksState) {
    const auto expect = [&](const QString& command, const char* outcome) {
        const Copy copy = RunCopy(root_, command);
        EXPECT_EQ(copy.code, 0) << command.toStdString() << ": " << copy.output.toStdString();
        EXPECT_TRUE(copy.output.contains(outcome))
            << command.toStdString() << ": " << copy.output.toStdString();
    };
    expect("/restart", "the stack is not running");
    expect("/stop", "the stack is not running");
    expect("/start", "the stack runs");
    expect("/start", "the stack already runs");
    expect("/restart", "the stack runs");
    expect("/stop", "the stack is stopped");

    // A stack the panel started by itself (autostart) counts as running just the same.
    const Copy exit = RunCopy(root_, "/exit");
    ASSERT_TRUE(first_.waitForFinished(60000)) << exit.output.toStdString();
    ASSERT_TRUE(WriteIniString(root_.Path("userdata/init.ini"), "main", "autostart", "1"));
    Launch();
    expect("/start", "the stack already runs");
    const std::string log = test::ReadFile(root_.Path("userdata/logs/main.log"));
    const auto starts = [&] {
        int count = 0;
        for (auto at = log.find("The servers started in"); at != std::string::npos;
             at = log.find("The servers started in", at + 1))
            ++count;
        return count;
    };
    // Before the exit /start and /restart started it; then autostart did, the last /start not.
    EXPECT_EQ(starts(), 3) << log;
    EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(SecondCopyTest, ExitEndsTheFirstPanel) {
    const Copy exit = RunCopy(root_, "/exit");
    EXPECT_EQ(exit.code, 0) << exit.output.toStdString();
    EXPECT_TRUE(first_.waitForFinished(60000));
    EXPECT_EQ(first_.exitCode(), 0);
    EXPECT_TRUE(PanelLockHolder(root_.Path("userdata/panel.lock")).empty());
}

}  // namespace
}  // namespace vantorel::ui
