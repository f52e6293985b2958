#pragma once

#include <QIcon>
#include <functional>
#include <vector>

#include "core/settings/panel.h"
#include "core/tray/links.h"

class QMenu;

namespace vantorel::ui {

// The user's links and programs in the tray menu: the entries of a build become menu items whose
// actions read the lookup tables of the same build.
class LinksMenu {
  public:
    // `fixedIcon` gives the tray's fixed icon of an index (the menu's image list).
    LinksMenu(Panel& panel, std::function<QIcon(int image)> fixedIcon);

    // Reads the links file anew; the blocks below are built from it.
    void Load() { LoadLinks(panel_, tables_); }
    // Adds entries (a block of the build) to the menu.
    void AddEntries(QMenu* menu, const std::vector<MenuEntry>& entries);
    // Runs an entry's action by its caption, as its menu item does.
    void Run(MenuEntry::Action action, const std::string& caption);

    LinkTables& Tables() { return tables_; }
    // Where site icons come from (the icon cache); the file-based choice stands until then.
    void SetIcons(const LinkIcons* icons) { icons_ = icons ? icons : &noCache_; }
    const LinkIcons& Icons() const { return *icons_; }

  private:
    QIcon EntryIcon(const MenuEntry& entry) const;
    void OpenLink(const std::string& name);

    Panel& panel_;
    std::function<QIcon(int)> fixedIcon_;
    LinkTables tables_;
    LinkIcons noCache_;
    const LinkIcons* icons_ = &noCache_;
};

}  // namespace vantorel::ui
