#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// Brings the profile's stack up: stale processes ended, ports freed or refused, hosts section and
// every configuration written, modules launched and awaited. A start on a running stack stops it
// first; a start while busy does nothing.
void MStart(Panel& panel);

// Every module's configuration file, as a start writes it (databases and DNS, mail, PHP, Redis,
// cron, FTP, web tools, HTTP). Throws SettingsError naming the template or setting at fault.
void WriteConfiguration(Panel& panel);

// The common end of a refused start: the stack is left stopped and the log viewer opens.
void StartFailed(Panel& panel);

}  // namespace vantorel
