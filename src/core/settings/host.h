#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace vantorel {

// What the core asks of its front end. The tray application implements it with widgets,
// `vantorelctl` and the tests without any window. Every method has a harmless default so a
// front end overrides only what it shows.
class PanelHost {
public:
    virtual ~PanelHost() = default;

    // Handle pending events; called between the slices of every wait.
    virtual void Pump() {}
    virtual void SetTrayImage(int /*image*/) {}
    virtual void ShowBalloon(const std::string& /*title*/, const std::string& /*text*/) {}
    virtual void SetTrayHint(const std::string& /*hint*/) {}
    virtual void ShowError(const std::string& /*caption*/, const std::string& /*text*/) {}
    // A yes/no question; a front end without a user answers from its flags.
    virtual bool Ask(const std::string& /*caption*/, const std::string& /*text*/) { return false; }
    virtual void OpenLogViewer(int /*page*/) {}
    virtual void EnableUpdateTimer(bool /*on*/) {}
};

// Wall clock for log lines and the sleeping of waits; tests replace it so they never sleep.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point Now() const;
    virtual void Sleep(std::chrono::milliseconds duration);
};

}  // namespace vantorel
