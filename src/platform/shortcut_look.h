#pragma once

#include <string>

namespace vantorel {

// How a shortcut presents itself: its name, in `language` (a code such as "ru" or "pt_BR") where
// it has one, and its icon (a file, or a name in the desktop's icon theme). Either is empty where
// the shortcut says nothing; a Windows link says neither.
struct ShortcutLook {
    std::string name;
    std::string icon;
};
ShortcutLook ShortcutAppearance(const std::string& shortcutPath, const std::string& language);

}  // namespace vantorel
