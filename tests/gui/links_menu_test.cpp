// A link and a program put into the root folder show up in the tray menu and start when their
// items are chosen.
#include "ui/tray/links_menu.h"

#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <filesystem>

#include "support/config_root.h"
#include "ui/tray/tray_menu.h"

namespace fs = std::filesystem;

namespace vantorel::ui {
namespace {

QAction* FindItem(const QMenu& menu, const QString& caption) {
    for (QAction* item : menu.actions()) {
        if (item->text() == caption) return item;
        if (item->menu()) {
            if (QAction* inner = FindItem(*item->menu(), caption)) return inner;
        }
    }
    return nullptr;
}

TEST(LinksMenuTest, AddedLinkAndProgramAppearAndStart) {
    test::ConfigFixture f;
    f.Set("favorite", "0");
    f.Set("showfvr", "1");
    f.Set("showprogs", "1");
    f.Set("showswitch", "1");
    const std::string linkMark = f.root.Path("link-ran");
    const std::string programMark = f.root.Path("program-ran");
    f.root.Write("userdata/profiles/Default_links.txt",
                 "Mark & sweep;-;touch " + linkMark + "\n");
    const std::string tool =
        f.root.Write("progs/Default/Tool/Tool", "#!/bin/sh\ntouch \"" + programMark + "\"\n");
    fs::permissions(tool, fs::perms::owner_exec, fs::perm_options::add);

    FixedIcons icons;
    TrayHooks hooks;
    MenuActions actions{f.panel};
    MenuCommands commands;
    LinksMenu links(f.panel, actions);
    hooks.loadLinks = [&](TrayMenu&) { links.Load(); };
    hooks.addPrograms = [&](TrayMenu& menu, QMenu& top) { links.AddPrograms(menu, top); };
    hooks.addFavourites = [&](TrayMenu& menu, QMenu& top) { links.AddFavourites(menu, top); };
    QMenu menu;
    TrayMenu(f.panel, icons, actions, commands, hooks).Build(menu);

    QAction* link = FindItem(menu, " Mark && sweep");
    QAction* program = FindItem(menu, "Tool");
    ASSERT_NE(link, nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_FALSE(program->icon().isNull());
    link->trigger();
    program->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(linkMark); }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return fs::exists(programMark); }, 20000));
}

}  // namespace
}  // namespace vantorel::ui
