// The real tray panel (offscreen) meeting faults of an ordinary day: it says why it cannot run,
// and a fault met while it runs never ends it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "core/settings/ini_file.h"
#include "gui/panel_copy.h"
#include "platform/local_channel.h"
#include "support/assembled_root.h"
#include "support/test_root.h"

namespace vantorel::ui {
namespace {

namespace fs = std::filesystem;

// maxmemcache=4096 (the start refuses it) meets a placeholder in the autostart list: the panel
// logs the reason and keeps running.
TEST(PanelFailures, ASettingsErrorInTheAutostartListLeavesThePanelRunning) {
    test::TempRoot root{true};
    const std::string profile = root.Path("userdata/profiles/Default.ini");
    ASSERT_TRUE(WriteIniString(profile, "main", "maxmemcache", "4096"));
    ASSERT_TRUE(WriteIniString(profile, "main", "autowait", "0"));
    root.Write("userdata/profiles/Default_autostart.txt", "%sprogdir%/progs/tool.sh\n");
    QProcess panel;
    panel.setProcessEnvironment(Offscreen());
    panel.setProcessChannelMode(QProcess::ForwardedChannels);
    panel.start(kPanel, {"--root", QString::fromStdString(root.Dir())});
    ASSERT_TRUE(panel.waitForStarted());
    const std::string log = root.Path("userdata/logs/main.log");
    EXPECT_TRUE(test::WaitFor(60, [&] {
        return test::ReadFile(log).find("maxmemcache (4096)") != std::string::npos ||
               panel.state() == QProcess::NotRunning;
    }));
    EXPECT_NE(test::ReadFile(log).find("maxmemcache (4096) must be below 2048"), std::string::npos)
        << test::ReadFile(log);
    EXPECT_EQ(RunCopy(root, "/show").code, 0);
    EXPECT_EQ(panel.state(), QProcess::Running);
    EXPECT_EQ(RunCopy(root, "/exit").code, 0);
    EXPECT_TRUE(panel.waitForFinished(60000));
    EXPECT_EQ(panel.exitCode(), 0);
}

// Another user's root folder is not read-only media: refused with the start-up's "not writable"
// message, never run from a throw-away copy.
TEST(PanelFailures, ARootFolderThatIsNotWritableIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (the panel runs as nobody)";
    test::TempRoot root{true};
    test::TempRoot temp;
    fs::permissions(root.Dir(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    fs::permissions(temp.Dir(), fs::perms::all);
    QProcessEnvironment env = Offscreen();
    env.insert("TMPDIR", QString::fromStdString(temp.Dir()));
    env.insert("HOME", QString::fromStdString(temp.Dir()));
    QProcess panel;
    panel.setProcessEnvironment(env);
    panel.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", kPanel, "--root",
                            QString::fromStdString(root.Dir())});
    ASSERT_TRUE(panel.waitForStarted());
    // The panel waits in its error box once it has said why.
    QByteArray said;
    EXPECT_TRUE(test::WaitFor(60, [&] {
        panel.waitForReadyRead(100);
        said += panel.readAllStandardError();
        return said.contains("cannot write to its own files") ||
               panel.state() == QProcess::NotRunning;
    })) << said.toStdString();
    EXPECT_TRUE(said.contains("Vantorel: Error")) << said.toStdString();
    // No copy of the root folder in the temporary folder.
    for (const auto& entry : fs::directory_iterator(temp.Dir()))
        EXPECT_FALSE(fs::exists(entry.path() / "userdata")) << entry.path();
    panel.kill();
    panel.waitForFinished(30000);
}

}  // namespace
}  // namespace vantorel::ui
