#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// A start or restart asked for by the user (tray menu, a second copy, `vantorelctl`): a running
// stack is stopped under the settings it was started with, then the profile is read again from
// disk, as the settings dialog's save does, so an edit made since the panel loaded it counts;
// then the stack starts on it. On a profile that cannot be read nothing is started and the main
// log says why.
void StartFromProfile(Panel& panel);

}  // namespace vantorel
