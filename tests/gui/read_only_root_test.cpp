// A root folder that cannot be written is copied to the temporary folder and the panel runs
// from the copy. Root ignores file permissions, so the folder is made read-only the way media
// are: a read-only bind mount, in a mount namespace of the panel's own.

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include "platform/local_channel.h"
#include "support/assembled_root.h"
#include "support/test_root.h"

namespace vantorel::ui {
namespace {

namespace fs = std::filesystem;

TEST(ReadOnlyRootTest, PanelRunsFromACopyInTheTemporaryFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (a read-only bind mount)";
    test::TempRoot root{true};
    test::TempRoot temp;  // the panel's temporary folder
    // The panel leaves root for www-data (the root folder is root's): the folder is that user's.
    const passwd* web = getpwnam("www-data");
    ASSERT_NE(web, nullptr);
    ASSERT_EQ(chown(temp.Dir().c_str(), web->pw_uid, web->pw_gid), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", QString::fromStdString(temp.Dir()));
    QProcess panel;
    panel.setProcessEnvironment(env);
    panel.setProcessChannelMode(QProcess::ForwardedChannels);
    panel.start(
        "unshare",
        {"--mount", "--propagation", "private", "sh", "-c",
         R"(mount --bind "$1" "$1" && mount -o remount,bind,ro "$1" && exec "$0" --root "$1")",
         QStringLiteral(VANTOREL_BINARY_DIR "/Vantorel"), QString::fromStdString(root.Dir())});
    ASSERT_TRUE(panel.waitForStarted());

    // The panel holds the copy, <temporary folder>/<date>_<time>.
    std::string copy;
    const bool copied = test::WaitFor(60, [&] {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(temp.Dir(), ec)) {
            const std::string lock = entry.path().string() + "/userdata/panel.lock";
            if (PanelLockHolder(lock).find("tray panel") != std::string::npos) {
                copy = entry.path().string();
                return true;
            }
        }
        return panel.state() == QProcess::NotRunning;
    });
    EXPECT_TRUE(copied && !copy.empty()) << "the panel ended with " << panel.exitCode();
    if (!copy.empty()) {
        for (const char* part : {"modules/system/langs/English.xml", "userdata/init.ini",
                                 "userdata/profiles/Default.ini"})
            EXPECT_TRUE(fs::exists(copy + "/" + part)) << part;
        // The copy is writable, whatever the media's modes were.
        EXPECT_NE(fs::status(copy + "/userdata/init.ini").permissions() & fs::perms::owner_write,
                  fs::perms::none);
    }
    EXPECT_FALSE(fs::exists(root.Path("userdata/panel.lock")));
    EXPECT_FALSE(fs::exists(root.Path("userdata/logs/main.log")));

    panel.terminate();
    EXPECT_TRUE(panel.waitForFinished(60000));
}

}  // namespace
}  // namespace vantorel::ui
