/*
 * Tests how the tray menu builds addresses and template paths and how it opens them. Each test
 * sets values through a fixture's Set and then calls WebToolUrl, SiteUrl, ConfigFiles or a
 * MenuActions method. The opening tests swap in small shell scripts that append each argument to a
 * record file, then read that file back to see what was opened. The clipboard test instead records
 * balloons in a host of its own and reads the system clipboard.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "support/assembled_root.h"
#include "support/config_root.h"
#include "ui/tray/menu_actions.h"

namespace vantorel::ui {
namespace {

// Port 80 is left out of the address, and any other port is written after the host, as the two
// 8080 cases show.
TEST(MenuActionsTest, AddressesOfToolsAndSites) {
    test::ConfigFixture f;
    f.panel.WebHost = "127.0.0.1";
    f.Set("httpport", "80");
    EXPECT_EQ(WebToolUrl(f.panel, "/vantorel/phpmyadmin/index.php"),
              "http://127.0.0.1/vantorel/phpmyadmin/index.php");
    f.Set("httpport", "8080");
    EXPECT_EQ(WebToolUrl(f.panel, "/vantorel/phpmyadmin/index.php"),
              "http://127.0.0.1:8080/vantorel/phpmyadmin/index.php");
    // A site shown in Unicode opens by its xn-- name; a plain one by its trimmed caption.
    EXPECT_EQ(SiteUrl(f.panel, " пример.test"), "http://xn--e1afmkfd.test:8080");
    EXPECT_EQ(SiteUrl(f.panel, " shop.test "), "http://shop.test:8080");
}

// A combined driver such as Apache_2.4+Nginx-1.22 gives four templates, an "n" and an "a" pair of
// vhost and server. A single Nginx driver gives two without a suffix, PostgreSQL gives two and PHP
// gives one php.ini.
TEST(MenuActionsTest, ConfigurationTemplatesPerModule) {
    test::ConfigFixture f;
    const std::string config = f.root.Path("userdata/config/");
    f.Set("httpdriver", "Apache_2.4+Nginx-1.22");
    EXPECT_EQ(ConfigFiles(f.panel, ConfigKind::Http),
              (std::vector<std::string>{config + "Apache_2.4+Nginx-1.22_vhostn.conf",
                                        config + "Apache_2.4+Nginx-1.22_servern.conf",
                                        config + "Apache_2.4+Nginx-1.22_vhosta.conf",
                                        config + "Apache_2.4+Nginx-1.22_servera.conf"}));
    f.Set("httpdriver", "Nginx-1.22");
    EXPECT_EQ(ConfigFiles(f.panel, ConfigKind::Http),
              (std::vector<std::string>{config + "Nginx-1.22_vhost.conf",
                                        config + "Nginx-1.22_server.conf"}));
    f.Set("pg_driver", "PostgreSQL-15");
    EXPECT_EQ(ConfigFiles(f.panel, ConfigKind::PostgreSql),
              (std::vector<std::string>{config + "PostgreSQL-15_postgresql.conf",
                                        config + "PostgreSQL-15_pg_hba.conf"}));
    f.Set("phpdriver", "PHP-8.2");
    EXPECT_EQ(ConfigFiles(f.panel, ConfigKind::Php),
              (std::vector<std::string>{config + "PHP-8.2_php.ini"}));
}

TEST(MenuActionsTest, TheChosenEditorOpensEachExistingTemplateAndSkipsMissingOnes) {
    test::ConfigFixture f;
    // The "editor" records what it was asked to open, one line per call.
    const std::string record = f.root.Path("opened.txt");
    const std::string editor =
        f.root.Write("bin/editor", "#!/bin/sh\necho \"$1\" >> '" + record + "'\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_exec,
                                 std::filesystem::perm_options::add);
    // stext is 1 and wtextred names the script, so OpenConfig uses this editor.
    f.Set("stext", "1");
    f.Set("wtextred", editor);
    f.Set("httpdriver", "Apache_2.4+Nginx-1.22");
    const std::vector<std::string> files = ConfigFiles(f.panel, ConfigKind::Http);
    // Only files[1] onward are created. With the combined driver that is three of the four
    // templates, which is why the wait below looks for three lines.
    for (std::size_t i = 1; i < files.size(); ++i)
        f.root.Write("userdata/config/" + std::filesystem::path(files[i]).filename().string(), "x");
    // files[0] is removed outright, so whatever the fixture made, it is missing when OpenConfig
    // runs.
    std::filesystem::remove(files[0]);
    MenuActions(f.panel).OpenConfig(ConfigKind::Http);
    // Each file opens in an editor process of its own, so they may finish in any order.
    ASSERT_TRUE(test::WaitFor(20, [&] {
        const std::string opened = test::ReadFile(record);
        return std::count(opened.begin(), opened.end(), '\n') >= 3;
    }));
    std::string opened = test::ReadFile(record);
    for (std::size_t i = 1; i < files.size(); ++i)
        EXPECT_NE(opened.find(files[i] + "\n"), std::string::npos) << opened;
    // The missing template was never handed to the editor.
    EXPECT_EQ(opened.find(files[0] + "\n"), std::string::npos) << opened;
}

// On FAT, exFAT and NTFS media every file has the executable bit: a template, the hosts file or
// a caught mail is still handed to the desktop's opener, never run.
TEST(MenuActionsTest, DocumentsWithTheExecutableBitAreOpenedNotRun) {
    namespace fs = std::filesystem;
    test::ConfigFixture f;
    const std::string record = f.root.Path("opened.txt");
    const std::string ran = f.root.Path("ran.txt");
    const std::string opener =
        f.root.Write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + record + "'\n");
    const std::string config =
        f.root.Write("userdata/config/Nginx-1.22_vhost.conf", "#!/bin/sh\ntouch '" + ran + "'\n");
    const std::string hosts = f.root.Write("hosts", "#!/bin/sh\ntouch '" + ran + "'\n");
    // Every file gets the executable bit, as on media that mark all files executable. The config
    // and hosts scripts would create ran.txt if they were ever run.
    for (const std::string& file : {opener, config, hosts})
        fs::permissions(file, fs::perms::owner_exec, fs::perm_options::add);
    const QByteArray savedPath = qgetenv("PATH");
    // The test's bin folder goes first on PATH, so its xdg-open script is found before any system
    // opener.
    qputenv("PATH", QByteArray::fromStdString(f.root.Path("bin") + ":" + savedPath.toStdString()));
    // stext is 0 here, unlike the editor test, so the files go to the opener.
    f.Set("stext", "0");
    f.Set("httpdriver", "Nginx-1.22");
    f.Set("hostsfile", hosts);
    MenuActions actions(f.panel);
    actions.OpenConfig(ConfigKind::Http);
    actions.OpenHostsFile();
    // PATH is restored once both calls return, so the rest of the test run keeps its usual search
    // path.
    qputenv("PATH", savedPath);
    const auto opened = [&](const std::string& file) {
        return test::ReadFile(record).find(file + "\n") != std::string::npos;
    };
    EXPECT_TRUE(test::WaitFor(20, [&] { return opened(config) && opened(hosts); }))
        << test::ReadFile(record);
    // ran.txt is absent, so neither executable document was run as a program.
    EXPECT_FALSE(fs::exists(ran));
}

// A browser that cannot start, or ends at once with an error (as a browser refusing to run as
// root does), leaves the address on the clipboard and a balloon saying so.
TEST(MenuActionsTest, AnAddressNoBrowserOpenedIsOnTheClipboard) {
    namespace fs = std::filesystem;
    // Keeps every balloon's title and text so the test can check the failure message.
    struct BalloonHost : test::CountingHost {
        void ShowBalloon(const std::string& title, const std::string& text, bool) override {
            balloons.emplace_back(title, text);
        }
        std::vector<std::pair<std::string, std::string>> balloons;  // title, text
    };
    test::ConfigFixture f;
    BalloonHost host;
    // A panel of its own, so balloons go to the recording host. It shares the fixture's root and
    // settings.
    Panel panel(f.os, host, f.clock);
    panel.RootDir = f.panel.RootDir;
    panel.Settings = f.panel.Settings;
    // One browser exits with 1 at once; the other has no executable bit and cannot start at all.
    const std::string refuses = f.root.Write("bin/refuses", "#!/bin/sh\nexit 1\n");
    fs::permissions(refuses, fs::perms::owner_exec, fs::perm_options::add);
    const std::string notAProgram = f.root.Write("bin/not-a-program", "x");
    panel.Settings.SetVar("sbrowser", "1");
    for (const std::string& browser : {refuses, notAProgram}) {
        host.balloons.clear();
        // The clipboard is cleared first, so the check below passes only if OpenUrl put the
        // address there.
        QGuiApplication::clipboard()->clear();
        panel.Settings.SetVar("wbrowser", browser);
        // Each browser gets a different address, so the checks cannot match a balloon or clipboard
        // text from the earlier round.
        const std::string url = "http://shop.test:8080/" + fs::path(browser).filename().string();
        MenuActions actions(panel);
        actions.OpenUrl(url);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !host.balloons.empty(); }, 20000)) << browser;
        EXPECT_EQ(host.balloons.front().first, panel.Settings.GetVar("open_failed_title"));
        EXPECT_NE(host.balloons.front().second.find(url), std::string::npos);
        EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), url);
    }
}

}  // namespace
}  // namespace vantorel::ui
