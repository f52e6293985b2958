#pragma once

#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// Rebuilds `Settings` from the current profile and init.ini, derives the path variables, checks
// the module builds and loads the language texts. Throws SettingsError, naming the file and the
// key, when a file cannot be read or a value the load itself converts is not a number.
void ChangeLang(Panel& panel);

// The settings part alone (no language file): what `ChangeLang` does before the texts.
void LoadSettings(Panel& panel);

// The variables derived from the raw settings: the PATH part, the program paths, the web folder
// and the root folder in its several spellings, on the real path or the virtual drive.
void DeriveVariables(Panel& panel);

// True when the modules must see the root folder through the virtual drive.
bool UsesVirtualDrive(const Panel& panel);

// The user a server runs as under an administrator's panel: the root folder's owner, or
// `systemUser` when root owns it; empty when the panel is not an administrator (the servers then
// run as the panel's own user).
std::string ServiceUser(const Panel& panel, const char* systemUser);

// The users the servers run as under an administrator's panel (none otherwise): the web
// server's (which the other servers share) and PostgreSQL's.
std::vector<std::string> ServiceUsers(const Panel& panel);

// True when the servers see the root folder through its access path, because a folder above it
// is closed to a user they run as (a root folder in a private home folder, as /root is).
bool UsesAccessPath(const Panel& panel);

}  // namespace vantorel
