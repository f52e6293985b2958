#pragma once

#include <string>

#include <vector>

#include "core/modules/module_table.h"

namespace vantorel {

// Starts the chosen modules one after another in the fixed order, each detached from the panel
// so it keeps running after a `vantorelctl start` returns. Nothing waits for them here; the
// launch check does. False, launching nothing, when the program of a chosen module is missing:
// the main log names each by its path, and the start need not wait to find out.
bool LaunchModules(Panel& panel);

// The modules a start launches under the current settings, in launch order (the HTTP servers
// last, PHP's pool before Nginx).
std::vector<Module> LaunchedModules(const Panel& panel);

// One module started as the start starts it, with its own command line and log line (the whole
// pool for PHP); the watchdog starts a module that ended again with it.
void LaunchModule(Panel& panel, Module module);
// One process of PHP's pool, as the start launched it for that port.
void LaunchPoolProcess(Panel& panel, const PhpPoolProcess& process);

}  // namespace vantorel
