#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// Takes a running stack down: stop hook, graceful database shutdown and its wait, the kill of
// every module process, drive, hosts section, DNS cache, post-stop hook. Does nothing unless the
// stack runs. With `everyModuleProcess` (the settings may be damaged and name the wrong builds)
// every process run from modules/ is ended too.
void MStop(Panel& panel, bool everyModuleProcess = false);

}  // namespace vantorel
