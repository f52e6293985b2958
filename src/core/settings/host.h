#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantorel {

// How the controls that depend on the stack look: during a start or stop, once it runs, once it
// is stopped (menu items, the settings dialog's profile buttons, the log viewer's clear buttons).
enum class StackLook { Busy, Running, Stopped };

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
    virtual void EnableUpdateTimer(bool /*on*/) {}
    // The tray menu is built anew from the domain tables a discovery just made.
    virtual void RebuildMenu() {}
    virtual void ShowStackLook(StackLook /*look*/) {}
    // The FastCGI watchdog's two-second tick, and the timer that runs commands handed over by a
    // second copy of the panel.
    virtual void SetWatchdogTimer(bool /*on*/) {}
    virtual void SetCommandTimer(bool /*on*/) {}
};

// Wall clock for log lines and the sleeping of waits; tests replace it so they never sleep.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const;
    virtual void Sleep(std::chrono::milliseconds duration);
};

}  // namespace vantorel
