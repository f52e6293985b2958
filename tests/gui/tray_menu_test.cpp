// The tray menu built from a small root folder, written out as an indented text tree (captions,
// fixed image indices, disabled items) and compared with tests/golden/menu/.
// VANTOREL_UPDATE_GOLDEN=1 rewrites the expected files instead.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QImage>
#include <QMenu>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/settings/text.h"
#include "support/config_root.h"
#include "ui/shell/skins.h"
#include "ui/tray/fixed_icons.h"
#include "ui/tray/tray_menu.h"

namespace fs = std::filesystem;

namespace vantorel::ui {
namespace {

// A root folder with three groups of sites (one of them an internationalised name), an alias,
// two profiles, three web tools and a calculator on PATH.
struct MenuFixture : test::ConfigFixture {
    MenuFixture() {
        for (const char* host : {"shop.test", "a.site.test", "b.site.test", "xn--e1afmkfd.test"}) {
            root.Write("domains/" + std::string(host) + "/public_html/index.php", "<?php\n");
        }
        root.Write("userdata/profiles/Default_aliases.txt", "alias.test;shop.test\n");
        root.Write("userdata/profiles/Testing.ini", "[main]\n");
        for (const char* page : {"phpmyadmin/index.php", "adminer/index.php", "phpinfo.php"}) {
            root.Write("modules/system/html/vantorel/" + std::string(page), "<?php\n");
        }
        // Builds that are there count as chosen; the others read as "none".
        root.Write("modules/database/MariaDB-10.11/bin/mariadbd", "");
        root.Write("modules/redis/Redis-7.0/redis-server", "");
        Load();
        // The calculator item depends on what PATH holds: a private PATH with one calculator.
        const std::string calculator = root.Write("bin/galculator", "#!/bin/sh\n");
        fs::permissions(calculator, fs::perms::owner_exec, fs::perm_options::add);
        savedPath_ = qgetenv("PATH");
        qputenv("PATH", QByteArray::fromStdString(root.Path("bin")));
        Set("crdomain", "0");
        Set("hdomains", "0");
        Set("favorite", "0");
        Set("showswitch", "1");
        Set("skin", "Windows");
        panel.WebHost = "127.0.0.1";
    }
    ~MenuFixture() { qputenv("PATH", savedPath_); }

    std::string Build() {
        TrayMenu builder(panel, icons, actions, commands, hooks);
        builder.Build(menu);
        return DumpMenu(menu);
    }

    FixedIcons icons;
    TrayHooks hooks;
    MenuActions actions{panel};
    MenuCommands commands;
    QMenu menu;

  private:
    QByteArray savedPath_;
};

void ExpectGolden(const std::string& name, const std::string& actual) {
    const std::string path = std::string(VANTOREL_SOURCE_DIR) + "/tests/golden/menu/" + name;
    if (std::getenv("VANTOREL_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << actual;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file " << path;
    const std::string expected((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    EXPECT_EQ(expected, actual) << "golden file " << path;
}

TEST(TrayMenuTest, StoppedAndRunningStatesOfTheLightMenu) {
    MenuFixture f;
    f.Build();
    TrayMenu::ShowStopped(f.menu);
    ExpectGolden("stopped-light.txt", DumpMenu(f.menu));
    TrayMenu::ShowBusy(f.menu);
    TrayMenu::ShowRunning(f.menu);
    ExpectGolden("running-light.txt", DumpMenu(f.menu));
    EXPECT_EQ(f.panel.MenuDomains, (std::vector<std::string>{"a.site.test", "b.site.test",
                                                             "shop.test", "xn--e1afmkfd.test"}));
}

TEST(TrayMenuTest, DarkSkinWithSitesAtTheTopLevel) {
    MenuFixture f;
    f.Set("skin", "Carbon");
    f.Set("hdomains", "1");
    f.Build();
    TrayMenu::ShowStopped(f.menu);
    ExpectGolden("stopped-dark-flat.txt", DumpMenu(f.menu));
    EXPECT_TRUE(f.icons.Dark());
}

TEST(TrayMenuTest, WithoutIconsTheCurrentProfileIsDisabled) {
    MenuFixture f;
    f.Set("showswitch", "0");
    const std::string menu = f.Build();
    EXPECT_EQ(menu.find('['), std::string::npos) << menu;
    EXPECT_NE(menu.find("\" Default\" (disabled)"), std::string::npos) << menu;
    EXPECT_NE(menu.find("\" Testing\"\n"), std::string::npos) << menu;
}

TEST(TrayMenuTest, BareRootGivesTheShortestMenuAndNoProfilesSubmenu) {
    MenuFixture f;
    fs::remove_all(f.root.Path("domains"));
    fs::remove(f.root.Path("userdata/profiles/Testing.ini"));
    fs::remove_all(f.root.Path("modules/system/html"));
    f.Build();
    std::string top;
    for (const QAction* item : f.menu.actions())
        top += item->isSeparator() ? std::string("-|") : item->text().trimmed().toStdString() + "|";
    EXPECT_EQ(top, "Start|Restart|Stop|-|-|Tools|-|Computer|Sites folder|Logs|Settings|-|Exit|");
    TrayMenu::ShowRunning(f.menu);
    const QList<QAction*> tools = f.menu.actions()[5]->menu()->actions();
    EXPECT_TRUE(tools.front()->isEnabled());  // the console: the one web-side item left
    EXPECT_EQ(DumpMenu(f.menu).find("Profiles"), std::string::npos);
}

TEST(TrayMenuTest, RebuildReplacesEverythingAndFavouriteHidesTheSites) {
    MenuFixture f;
    const std::string first = f.Build();
    EXPECT_EQ(f.Build(), first);
    // Sites, the site.test group, tools, profiles, configuration: the old ones are gone.
    EXPECT_EQ(f.menu.findChildren<QMenu*>().size(), 5);
    f.Set("favorite", "1");
    EXPECT_EQ(f.Build().find("shop.test"), std::string::npos);
}

// A rebuild comes at any time (a site icon arrived, a link was added in the dialog): it keeps
// the look of the stack's state, and lists only the profiles a switch can load.
TEST(TrayMenuTest, EveryBuildShowsTheStacksStateAndLoadableProfiles) {
    MenuFixture f;
    f.root.Write("userdata/profiles/Work.INI", "[main]\n");
    f.panel.PanelState = 2;
    ExpectGolden("running-light.txt", f.Build());
    f.panel.PanelState = 1;
    f.Build();
    for (int item : {0, 1, 2})
        EXPECT_FALSE(f.menu.actions()[item]->isEnabled()) << item;
}

TEST(TrayMenuTest, AmpersandsInNamesAreShownNotTakenAsMnemonics) {
    EXPECT_EQ(TrayMenu::Caption("R&D").toStdString(), " R&&D");
    EXPECT_EQ(TrayMenu::Caption("xn--e1afmkfd.test").toStdString(), " пример.test");
}

// On a dark skin a disabled item is drawn flat in the muted text colour: no light copy of its
// text under it (the etched look of light desktops), nothing in it lighter than that colour.
TEST(TrayMenuTest, DarkSkinsDrawDisabledItemsFlat) {
    for (const char* skin : {"Carbon", "Glossy", "Amakrits", "Auric", "TabletDark"}) {
        ApplySkin(skin);
        QMenu menu;
        menu.addAction(QStringLiteral("Restart the servers"))->setEnabled(false);
        menu.addAction(QStringLiteral("Stop the servers"))->setEnabled(false);
        menu.ensurePolished();
        menu.adjustSize();
        const QImage image = menu.grab().toImage();
        const int muted =
            QApplication::palette().color(QPalette::Disabled, QPalette::Text).lightness();
        int lightest = 0;
        for (QAction* item : menu.actions()) {
            const QRect area = menu.actionGeometry(item).adjusted(2, 2, -2, -2);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x)
                    lightest = std::max(lightest, QColor(image.pixel(x, y)).lightness());
            }
        }
        EXPECT_LE(lightest, muted + 8) << skin;
        EXPECT_GT(lightest, muted - 40) << skin << ": the text is drawn";
    }
    ApplySkin("Windows");
}

// Stock button icons are bitmaps that blur when scaled: dialog buttons carry words only.
TEST(SkinTest, DialogButtonsHaveNoIconsInAnySkin) {
    for (const char* skin : {"Windows", "TabletDark"}) {
        ApplySkin(skin);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_TRUE(buttons.button(QDialogButtonBox::Ok)->icon().isNull()) << skin;
    }
    ApplySkin("Windows");
}

// The desktop switched to a dark theme while the panel runs: a skin that leaves the colours to
// the desktop gets the dark icons, and the light ones again when it switches back.
TEST(IconVariantTest, FollowsALiveChangeOfTheDesktopsColours) {
    FixedIcons icons;
    int picks = 0;
    PaletteWatcher watcher([&] {
        ++picks;
        icons.SetDark(UsesDarkIcons("Windows"));
    });
    const QPalette light = QApplication::palette();
    ASSERT_FALSE(UsesDarkIcons("Windows"));
    const QImage lightIcon = icons.Icon(6).pixmap(16).toImage();
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    dark.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(dark);
    EXPECT_GT(picks, 0);
    EXPECT_TRUE(icons.Dark());
    EXPECT_NE(icons.Icon(6).pixmap(16).toImage(), lightIcon);
    QApplication::setPalette(light);
    EXPECT_FALSE(icons.Dark());
    EXPECT_EQ(icons.Icon(6).pixmap(16).toImage(), lightIcon);
    // The dark skins keep their dark icons on a light desktop.
    EXPECT_TRUE(UsesDarkIcons("Carbon"));
}

}  // namespace
}  // namespace vantorel::ui
