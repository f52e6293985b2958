#pragma once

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

}  // namespace vantorel
