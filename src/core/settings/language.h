#pragma once

#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// The label of the about box, and the tray hint's first line under a renamed executable.
inline constexpr const char* kVersionLabel = "Vantorel 5.3.8";

// Loads modules/system/langs/<LangName>.xml into `Settings`: each child element of the root is a
// key, its text the value with every `%` turned into a line break; a later element wins. Throws
// SettingsError naming the file and line for a document that does not parse or an entry with
// nested elements.
void LoadLanguage(Panel& panel);

// Names of the language files on offer (file names without `.xml`), sorted.
std::vector<std::string> ListLanguages(const Panel& panel);

// The tray icon's hint: title, profile and, with `showversion`, the module builds in use.
std::string TrayHint(const Panel& panel);

}  // namespace vantorel
