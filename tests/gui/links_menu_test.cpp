// A link and a program put into the root folder show up in the tray menu and start when their
// items are chosen.
#include "ui/tray/links_menu.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMenu>
#include <QTest>
#include <filesystem>

#include "local_http_server.h"
#include "support/config_root.h"
#include "ui/tray/icon_cache.h"
#include "ui/tray/tray_menu.h"

namespace fs = std::filesystem;

namespace vantorel::ui {
namespace {

// Searches submenus depth first and returns the first action whose text matches exactly, or
// nullptr. Callers pass the caption as the menu shows it, with the leading space and a doubled
// ampersand.
QAction* FindItem(const QMenu& menu, const QString& caption) {
    for (QAction* item : menu.actions()) {
        if (item->text() == caption) return item;
        if (item->menu()) {
            if (QAction* inner = FindItem(*item->menu(), caption)) return inner;
        }
    }
    return nullptr;
}

// The tray menu with the links block wired in as the panel wires it, links and their icons shown.
class LinksMenuTest : public ::testing::Test {
  protected:
    // The hooks route TrayMenu's load and add steps to the LinksMenu, so each tray.Build rereads
    // the links file and adds the program and favourite items again.
    LinksMenuTest() {
        f.Set("favorite", "0");
        f.Set("showfvr", "1");
        f.Set("showswitch", "1");
        hooks.loadLinks = [this](TrayMenu&) { links.Load(); };
        hooks.addPrograms = [this](TrayMenu& menu, QMenu& top) { links.AddPrograms(menu, top); };
        hooks.addFavourites = [this](TrayMenu& menu, QMenu& top) {
            links.AddFavourites(menu, top);
        };
    }

    test::ConfigFixture f;
    FixedIcons icons;
    TrayHooks hooks;
    MenuActions actions{f.panel};
    MenuCommands commands;
    // links and tray hold f.panel and actions, so they are declared after those members, which are
    // therefore built first.
    LinksMenu links{f.panel, actions};
    TrayMenu tray{f.panel, icons, actions, commands, hooks};
    QMenu menu;
};

TEST_F(LinksMenuTest, AddedLinkAndProgramAppearAndStart) {
    f.Set("showprogs", "1");
    const std::string linkMark = f.root.Path("link-ran");
    const std::string programMark = f.root.Path("program-ran");
    // The caption's single & shows in the menu as "&&", so it is displayed literally rather than
    // taken as a shortcut marker.
    f.root.Write("userdata/profiles/Default_links.txt", "Mark & sweep;-;touch " + linkMark + "\n");
    const std::string tool =
        f.root.Write("progs/Default/Tool/Tool", "#!/bin/sh\ntouch \"" + programMark + "\"\n");
    // Without the owner execute bit the script could not be started by triggering its item.
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);

    tray.Build(menu);

    QAction* link = FindItem(menu, " Mark && sweep");
    QAction* program = FindItem(menu, " Tool");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->icon().isNull());
    link->trigger();
    program->trigger();
    // Items start their targets without blocking, so the test keeps the event loop turning for up
    // to 20 s until each marker file appears.
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(linkMark); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(programMark); }, 20000));
}

TEST_F(LinksMenuTest, WebLinkShowsItsSiteIconOnceFetchedAndTheBuildNeverWaits) {
    const QByteArray png = test::Picture("PNG");
    test::LocalHttpServer site;
    site.Serve("/", "<html>no icon link</html>");
    site.Serve("/favicon.ico", png, "image/png");
    site.Hang("/silent");
    const std::string url = site.Url("/").toStdString();
    f.root.Write("userdata/profiles/Default_links.txt",
                 "Site;-;" + url + "\nSilent;-;" + site.Url("/silent").toStdString() + "\n");

    IconCache cache(f.root.Path("userdata/iconcache"));
    links.SetSiteIcons([&](const std::string& target) { return cache.IconFile(target); });
    const auto shownColour = [&] {
        QAction* item = FindItem(menu, " Site");
        return item ? item->icon().pixmap(16, 16).toImage().pixelColor(8, 8) : QColor();
    };

    tray.Build(menu);
    // Both fetches are still open right after Build, so the menu was built without waiting, and
    // the silent site never answers.
    EXPECT_EQ(cache.Pending(), 2) << "the menu is built while both sites are still asked";
    EXPECT_NE(shownColour(), QColor(Qt::darkCyan));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Waits for the icon file the cache names from the site URL.
            return fs::exists(f.root.Path("userdata/iconcache/" + IconCacheName(url) + ".ico"));
        },
        60000));
    // Only a new build picks up the cached icon, which then shows the dark cyan of the served
    // picture.
    tray.Build(menu);
    EXPECT_EQ(shownColour(), QColor(Qt::darkCyan));
}

}  // namespace
}  // namespace vantorel::ui
