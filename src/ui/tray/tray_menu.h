#pragma once

#include <QHash>
#include <QIcon>
#include <QString>
#include <functional>
#include <string>

#include "core/settings/panel.h"
#include "ui/tray/fixed_icons.h"
#include "ui/tray/menu_actions.h"
#include "ui/tray/window_openers.h"

class QAction;
class QMenu;

namespace vantorel::ui {

// What the menu's own items (not the ones that open files) do; the shell fills them in.
struct MenuCommands {
    std::function<void()> start;  // also Restart: a start stops a running stack first
    std::function<void()> stop;
    std::function<void()> exit;
    std::function<void()> about;
    std::function<void()> runtimeSetup;
};

// The tray menu: thrown away and built anew from the settings and files by every Build, the
// panel's PopupMenu1Popup. Each item carries its fixed image index (property "image", -1 for
// none, -2 for an icon taken from a file), which the walks, the tests and the dump read.
class TrayMenu {
  public:
    TrayMenu(Panel& panel, FixedIcons& icons, MenuActions& actions, MenuCommands& commands,
             TrayHooks& hooks);

    // Built with the look of the stack's current state (PanelState).
    void Build(QMenu& menu);

    // Running: Restart, Stop, the sites block and the tools' web items enabled. Stopped: the
    // same disabled and Start enabled again. Busy: nothing can be started or stopped.
    static void ShowRunning(QMenu& menu);
    static void ShowStopped(QMenu& menu);
    static void ShowBusy(QMenu& menu);

    // Builder calls, for the blocks of the menu built elsewhere (see TrayHooks). "&" in names
    // taken from files must be doubled by the caller (Caption() does it).
    QAction* AddItem(QMenu& into, const QString& caption, int image, bool enabled,
                     std::function<void()> action);
    QMenu* AddSubmenu(QMenu& into, const QString& caption, int image, bool enabled);
    void AddSeparator(QMenu& into);
    // The icon of a file (the desktop's icon for its type) or of a name in the desktop's icon
    // theme, else modules/system/default.ico.
    void SetIconFromFile(QAction& item, const std::string& path);
    // An .ico (or other image) file, or the site image when it cannot be read.
    void SetIconFromIco(QAction& item, const std::string& path);
    // " " + name with every "&" doubled; an "xn--" name shown in its Unicode form.
    static QString Caption(const std::string& name);
    bool IconsOn() const { return iconsOn_; }
    Panel& GetPanel() { return panel_; }

  private:
    void AddSites(QMenu& top);
    void AddSite(QMenu& into, const std::string& host);
    void AddTools(QMenu& top);
    void AddProfiles(QMenu& tools);
    void AddConfiguration(QMenu& tools);
    void AddTail(QMenu& top);
    void SetImage(QAction& item, int image);
    // The icons taken from files are read once: every rebuild shows the same pictures.
    QIcon CachedIcon(const std::string& path, bool ico);

    Panel& panel_;
    FixedIcons& icons_;
    MenuActions& actions_;
    MenuCommands& commands_;
    TrayHooks& hooks_;
    bool iconsOn_ = true;
    bool dark_ = false;
    QHash<QString, QIcon> fileIcons_;
};

// The menu as an indented text tree: one line per item with its caption, "[image]" and
// "(disabled)"; separators as "-". Golden files and the benchmark compare it.
std::string DumpMenu(const QMenu& menu);

}  // namespace vantorel::ui
