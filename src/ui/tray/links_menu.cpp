/*
 * Turns the entry blocks built from the link tables into tray menu items and runs their actions.
 * Each Add method hands one block to AddEntries, which recurses into submenus. Leaf items capture
 * only the action kind and the trimmed caption, and Run later looks that caption up again in
 * tables_. Load must therefore have filled the tables the blocks were built from.
 */
#include "ui/tray/links_menu.h"

#include <QFileInfo>

#include "base/file_io.h"
#include "core/settings/text.h"
#include "ui/shell/qt_translations.h"
#include "ui/tray/tray_menu.h"

namespace vantorel::ui {

void LinksMenu::AddSiteLinks(TrayMenu& menu, QMenu& top) {
    AddEntries(menu, top, LinksSitesBlock(panel_, tables_, icons_));
}

void LinksMenu::AddPrograms(TrayMenu& menu, QMenu& top) {
    AddEntries(menu, top, ProgramsBlock(panel_, tables_, LanguageCode(panel_.LangName)));
}

void LinksMenu::AddFavourites(TrayMenu& menu, QMenu& top) {
    AddEntries(menu, top, FavouritesBlock(panel_, tables_, icons_));
}

void LinksMenu::AddEntries(TrayMenu& menu, QMenu& into, const std::vector<MenuEntry>& entries) {
    for (const MenuEntry& entry : entries) {
        const QString caption = QString::fromStdString(entry.caption);
        // A caption of exactly "-" is a separator. It is checked before children, so such an entry
        // never becomes a submenu.
        if (entry.caption == "-") {
            menu.AddSeparator(into);
        } else if (!entry.children.empty()) {
            // The submenu returned by AddSubmenu receives the children, so the menu nests as
            // deeply as the entry tree.
            AddEntries(menu, *menu.AddSubmenu(into, caption, entry.image, entry.enabled),
                       entry.children);
        } else {
            std::function<void()> action;
            // Entries without an action get an empty function: the item is still added but does
            // nothing when triggered.
            if (entry.action != MenuEntry::Action::None) {
                action = [this, kind = entry.action, key = Trim(entry.caption)] { Run(kind, key); };
            }
            QAction* item = menu.AddItem(into, caption, entry.image, entry.enabled, action);
            // Without an icon file the item keeps the image given to AddItem; .ico files go
            // through their own loader.
            if (entry.iconFile.empty()) continue;
            if (entry.iconIsIco)
                menu.SetIconFromIco(*item, entry.iconFile);
            else
                menu.SetIconFromFile(*item, entry.iconFile);
        }
    }
}

void LinksMenu::Run(MenuEntry::Action action, const std::string& caption) {
    // Trimmed again so callers outside the menu may pass an untrimmed caption. A name missing from
    // the matching table does nothing.
    const std::string name = Trim(caption);
    switch (action) {
        case MenuEntry::Action::OpenLink:
            OpenLink(name);
            break;
        case MenuEntry::Action::RunProgram:
            if (tables_.ProgramPaths.IsSet(name))
                panel_.Os.Launch(ProgramLaunch(panel_, tables_.ProgramPaths.GetVar(name)));
            break;
        case MenuEntry::Action::RunShortcut: {
            if (!tables_.ShortcutPaths.IsSet(name)) break;
            const std::string& file = tables_.ShortcutPaths.GetVar(name);
            // A shortcut file that no longer exists is skipped, and when ShortcutLaunch yields
            // nothing, nothing is launched.
            if (!FileExists(file)) break;
            if (auto launch = panel_.Os.ShortcutLaunch(file)) panel_.Os.Launch(*launch);
            break;
        }
        case MenuEntry::Action::None:
            break;
    }
}

void LinksMenu::OpenLink(const std::string& name) {
    if (!tables_.LinkTargets.IsSet(name)) return;
    const LinkCommand command = ResolveLink(tables_.LinkTargets.GetVar(name));
    using Kind = LinkCommand::Kind;
    switch (command.kind) {
        case Kind::Folder:
            actions_.OpenFolder(command.target);
            break;
        case Kind::Url:
            actions_.OpenUrl(command.target);
            break;
        case Kind::File:
        case Kind::Document:
            panel_.Os.OpenDocument(command.target, "");
            break;
        case Kind::Command:
            // The user's own command line, run by the shell in the root folder.
            panel_.Os.Launch({"/bin/sh", {"-c", command.target}, panel_.RootDir, "", ""});
            break;
        case Kind::Parameters: {
            // The program is a word of its own, so only the parameters are read by the shell.
            const std::string folder =
                QFileInfo(QString::fromStdString(command.target)).absolutePath().toStdString();
            // With sh -c, the first word after the script becomes $0. The target is passed as that
            // word and quoted by exec, while the parameters are spliced into the script text.
            panel_.Os.Launch({"/bin/sh",
                              {"-c", "exec \"$0\" " + command.parameters, command.target},
                              folder,
                              "",
                              ""});
            break;
        }
        case Kind::Nothing:
            break;
    }
}

}  // namespace vantorel::ui
