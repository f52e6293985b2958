#pragma once

#include <string>
#include <utility>
#include <vector>

#include "core/settings/assoc_array.h"
#include "core/settings/panel.h"

namespace vantorel {

// One entry of the tray menu as the build makes it; the tray turns the tree into its widgets.
struct MenuEntry {
    enum class Action { None, OpenLink, RunProgram, RunShortcut };

    std::string caption;     // exactly "-" is a separator line
    int image = -1;          // a fixed icon; -1 for none
    std::string iconFile;    // instead of the fixed icon: the icon of this file
    bool iconIsIco = false;  // iconFile is an icon file to load as it is (a cached site icon)
    bool enabled = true;
    Action action = Action::None;
    std::vector<MenuEntry> children;  // a submenu when not empty
};

// The menu entries as indented text, one line per entry, for comparing a build with a golden file.
std::string MenuTreeText(const std::vector<MenuEntry>& entries);

// The lookup tables of the user's links and programs, filled by a menu build and read by the
// menu's actions. Keys are captions without their leading blank ("&" already doubled).
struct LinkTables {
    TAssocArray LinkTargets;  // link name -> target
    // Categories sorted without regard to case, each with its link names in file order; "-"
    // holds the links without a category.
    std::vector<std::pair<std::string, std::vector<std::string>>> LinkCategories;
    TAssocArray ProgramPaths;   // program name -> its executable
    TAssocArray ShortcutPaths;  // shortcut name -> the shortcut file
};

// Where a link's site icon comes from. The icon cache fetches them; until it has one, the
// link keeps the icon chosen from its target.
class LinkIcons {
  public:
    virtual ~LinkIcons() = default;
    // An icon file for the target, or "" when there is none.
    virtual std::string CachedIcon(const Panel& panel, const std::string& target) const;
};

// A link's target as written in the links file, with its placeholders replaced: what it opens,
// and the address its site icon is kept under. A placeholder without a setting stays as written.
std::string LinkTarget(const Panel& panel, const std::string& written);

// Reads the profile's links file into LinkTargets and LinkCategories.
void LoadLinks(const Panel& panel, LinkTables& tables);

// The links where the sites would stand (with `favorite` on): one disabled submenu per category,
// then the uncategorised links, disabled.
std::vector<MenuEntry> LinksSitesBlock(const Panel& panel, const LinkTables& tables,
                                       const LinkIcons& icons);
// The programs and shortcuts under progs/, in category submenus and the default ones; fills
// ProgramPaths and ShortcutPaths. Desktop entries are named in `languageCode`, the menu's
// language as they spell it ("de" reads "Name[de]"); "" reads their plain Name.
std::vector<MenuEntry> ProgramsBlock(const Panel& panel, LinkTables& tables,
                                     const std::string& languageCode);
// The links as favourites (with `favorite` off): top-level categories with `showfvr`, else one
// favourites submenu.
std::vector<MenuEntry> FavouritesBlock(const Panel& panel, const LinkTables& tables,
                                       const LinkIcons& icons);

// What opening a link does, decided from its target.
struct LinkCommand {
    enum class Kind {
        Nothing,
        Folder,      // open `target` in the file manager
        File,        // open `target` with its program, in its folder
        Url,         // open `target` in the browser
        Document,    // hand `target` (an ftp: or mailto: address) to the desktop
        Command,     // run `target` as a command line in the root folder
        Parameters,  // run the program `target` with the command-line `parameters`, in its folder
    };
    Kind kind = Kind::Nothing;
    std::string target;
    std::string parameters;
};
LinkCommand ResolveLink(const std::string& target);

// The program an item starts: the 64-bit build in <folder>/<folder>64/ on a 64-bit system when
// it is there, else the executable itself, each in its own folder.
LaunchOptions ProgramLaunch(const Panel& panel, const std::string& executable);

}  // namespace vantorel
