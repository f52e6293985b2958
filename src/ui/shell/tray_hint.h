#pragma once

#include <string>

#include "core/settings/host.h"
#include "core/settings/panel.h"

namespace vantorel::ui {

// The tray icon's hint with the stack's state below the profile: running, stopped, or starting
// or stopping (told apart by the look the stack had before it became busy), in the language's
// words.
std::string TrayHintWithState(const Panel& panel, const std::string& hint, StackLook look,
                              StackLook before);

}  // namespace vantorel::ui
