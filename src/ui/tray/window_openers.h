#pragma once

#include <functional>
#include <string>

class QAction;
class QMenu;

namespace vantorel {
struct Panel;
}

namespace vantorel::ui {

class TrayMenu;

// The places where windows and menu blocks built elsewhere plug into the tray panel. The shell
// owns one `TrayHooks` (PanelApp::Hooks()); a window wires itself in with one assignment at
// start-up, before the first menu build, for example in src/ui/shell/panel_app.cpp's
// `WireWindows()`:
//
//     hooks.openLogViewer = [this](int page) { logViewer_.Open(page); };
//
// An empty hook means "not there yet": the menu item still shows and does nothing, and the
// menu blocks add nothing.
struct TrayHooks {
    // Windows of the panel.
    std::function<void(int page)> openLogViewer;  // the log viewer on this page
    std::function<void()> openSettings;           // the settings dialog
    std::function<void()> openIdnConverter;       // the IDN converter window
    // Switches to another profile (save, stop, reload; the profile operations).
    std::function<void(const std::string& profile)> switchProfile;

    // The remote control page: start it and stop it. False when it does not listen; it has then
    // written why into the main log and cleared RemoteEnabled.
    std::function<bool(int port)> startRemoteServer;
    std::function<void()> stopRemoteServer;
    // The hourly update check: timer on or off, and one check at once.
    std::function<void(bool on)> setUpdateTimer;
    std::function<void()> checkForUpdate;

    // The links and programs blocks of the menu, each called at its place of the build with
    // the builder (TrayMenu::AddItem/AddSubmenu/SetIconFromFile/SetIconFromIco add entries the
    // way the rest of the menu does). `loadLinks` runs first, after the sites block was made.
    std::function<void(TrayMenu& menu)> loadLinks;
    // With `favorite` on, the links in place of the sites; `top` is the top-level menu.
    std::function<void(TrayMenu& menu, QMenu& top)> addSiteLinks;
    // The programs under progs/, and (with `favorite` off) the favourites block.
    std::function<void(TrayMenu& menu, QMenu& top)> addPrograms;
    std::function<void(TrayMenu& menu, QMenu& top)> addFavourites;
};

}  // namespace vantorel::ui
