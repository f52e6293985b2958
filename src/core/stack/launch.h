#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// Starts the chosen modules one after another in the fixed order, each detached from the panel
// so it keeps running after a `vantorelctl start` returns. Nothing waits for them here; the
// launch check does. False, launching nothing, when the program of a chosen module is missing:
// the main log names each by its path, and the start need not wait to find out.
bool LaunchModules(Panel& panel);

}  // namespace vantorel
