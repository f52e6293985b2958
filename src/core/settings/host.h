#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantorel {

// How the controls that depend on the stack look: during a start or stop, once it runs, once it
// is stopped (menu items, the settings dialog's profile buttons, the log viewer's clear buttons).
enum class StackLook { Busy, Running, Stopped };

// Which of the front end's windows were visible before a profile operation or a save hid them,
// and the settings dialog's page and position, so the rebuild shows the same again.
struct OpenWindows {
    bool about = false, idnConverter = false, updateNotice = false, logViewer = false,
         settings = false;
    int settingsPage = 0;
    int left = 0, top = 0;
};

// What the core asks of its front end. The tray application implements it with widgets,
// `vantorelctl` and the tests without any window. Every method has a harmless default so a
// front end overrides only what it shows.
class PanelHost {
  public:
    virtual ~PanelHost() = default;

    // Handle pending events; called between the slices of every wait.
    virtual void Pump() {}
    virtual void SetTrayImage(int /*image*/) {}
    virtual void ShowBalloon(const std::string& /*title*/, const std::string& /*text*/,
                             bool /*isError*/) {}
    virtual void SetTrayHint(const std::string& /*hint*/) {}
    virtual void ShowError(const std::string& /*caption*/, const std::string& /*text*/) {}
    // A yes/no question; a front end without a user answers from its flags.
    virtual bool Ask(const std::string& /*caption*/, const std::string& /*text*/) { return false; }
    virtual void OpenLogViewer(int /*page*/) {}
    // The log viewer on the tab that shows this log file (the main log's when none does).
    virtual void OpenLogViewerAt(const std::string& /*file*/) { OpenLogViewer(0); }
    virtual void EnableUpdateTimer(bool /*on*/) {}
    // The tray menu is built anew from the domain tables a discovery just made.
    virtual void RebuildMenu() {}
    virtual void ShowStackLook(StackLook /*look*/) {}
    // The watchdog's two-second tick, and the timer that runs commands handed over by a
    // second copy of the panel.
    virtual void SetWatchdogTimer(bool /*on*/) {}
    virtual void SetCommandTimer(bool /*on*/) {}
    // The remote-control page switched on or off after a save, on the panel's RemotePort,
    // RemoteLogin and RemotePassword as the save just set them; true when it runs. A page that
    // cannot listen says why in the main log. A front end without one has nothing to start.
    virtual bool SetRemoteControl(bool on) { return on; }
    // Before settings are reloaded: hide the small windows and the settings dialog, saying which
    // were visible.
    virtual OpenWindows HideWindows() { return {}; }
    // After the reload: the settings dialog made anew from its designed state, and each window
    // that was visible shown again (the dialog on its page and at its place).
    virtual void ShowWindows(const OpenWindows& /*windows*/) {}
};

// Wall clock for log lines and the sleeping of waits; tests replace it so they never sleep.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const;
    virtual void Sleep(std::chrono::milliseconds duration);
};

}  // namespace vantorel
