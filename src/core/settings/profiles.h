#pragma once

#include <string>
#include <vector>

#include "core/settings/host.h"
#include "core/settings/panel.h"
#include "core/settings/settings_form.h"

namespace vantorel {

// Starting and stopping the stack live in a higher layer; the profile operations and the
// settings dialog's save reach them through this (core/stack implements it).
class StackControl {
  public:
    virtual ~StackControl() = default;
    virtual void Start() = 0;
    virtual void Stop() = 0;
};

// The profiles on disk: the names of the *.ini files of the profiles folder, sorted.
std::vector<std::string> ListProfiles(const Panel& panel);

// A profile name may hold Latin and Russian letters, digits, blanks, _ - + ( ) [ ] { } only; the
// text is read as UTF-8, so a Cyrillic letter is one character and broken UTF-8 is refused.
bool IsProfileName(const std::string& name);

// Where a switch comes from: the tray menu asks only when `speed` is off, the settings dialog
// always asks (and ignores the current profile), the remote page never asks.
enum class SwitchFrom { TrayMenu, Dialog, RemotePage };

// Each operation refuses while the stack is busy, asks through the host where a running stack
// would be restarted, and ends in ReloadFor. They return true when they went ahead.
bool SwitchProfile(Panel& panel, StackControl& stack, const std::string& name, SwitchFrom from);
// A copy of the current profile (its file and every non-empty side list) under `name`, then the
// dialog's contents saved into it when `form` is given.
bool CreateProfile(Panel& panel, StackControl& stack, const std::string& name,
                   const SettingsForm* form);
// Deletes the profile's file and side lists; never the current profile.
bool DeleteProfile(Panel& panel, const std::string& name);
// The Default profile from the shipped defaults, and init.ini's panel keys reset.
bool ResetToDefaults(Panel& panel, StackControl& stack);
// The settings dialog's Save: check, ask when the stack runs, stop it, write, reload.
std::optional<FormError> SaveAndReload(Panel& panel, StackControl& stack, const SettingsForm& form);

// Settings and language reloaded, the menu and the windows rebuilt; the stack started again when
// `restart`.
void ReloadFor(Panel& panel, StackControl& stack, const OpenWindows& windows, bool restart);

}  // namespace vantorel
