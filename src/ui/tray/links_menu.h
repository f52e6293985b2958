#pragma once

#include <QMenu>
#include <functional>
#include <string>
#include <vector>

#include "core/desk/links.h"
#include "core/settings/panel.h"
#include "ui/tray/menu_actions.h"

namespace vantorel::ui {

class TrayMenu;

// The user's links and programs in the tray menu: each build's entries become menu items whose
// actions read the lookup tables of the same build.
class LinksMenu {
  public:
    LinksMenu(Panel& panel, MenuActions& actions) : panel_(panel), actions_(actions) {}

    // Reads the links file anew; the blocks are built from it.
    void Load() { LoadLinks(panel_, tables_); }
    // The three places of the menu.
    void AddSiteLinks(TrayMenu& menu, QMenu& top);
    void AddPrograms(TrayMenu& menu, QMenu& top);
    void AddFavourites(TrayMenu& menu, QMenu& top);
    // Runs an entry's action by its caption, as its menu item does.
    void Run(MenuEntry::Action action, const std::string& caption);

    // The links of the last build (the site icon fetch reads their targets).
    const LinkTables& Tables() const { return tables_; }
    // Where site icons come from: `lookup` gives a link target's cached icon file, or "" while
    // there is none (it may start fetching one, but never waits for it).
    void SetSiteIcons(std::function<std::string(const std::string& target)> lookup) {
        icons_.lookup = std::move(lookup);
    }

  private:
    void AddEntries(TrayMenu& menu, QMenu& into, const std::vector<MenuEntry>& entries);
    void OpenLink(const std::string& name);

    Panel& panel_;
    MenuActions& actions_;
    class SiteIcons : public LinkIcons {
      public:
        std::string CachedIcon(const Panel& panel, const std::string& target) const override {
            return lookup ? lookup(target) : LinkIcons::CachedIcon(panel, target);
        }
        std::function<std::string(const std::string& target)> lookup;
    };

    LinkTables tables_;
    SiteIcons icons_;
};

}  // namespace vantorel::ui
