#pragma once

#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// modules/php/<phpdriver>/php.ini from userdata/config/<phpdriver>_php.ini, with BindAddress for
// `%ip%`. Without the template nothing is done and an existing php.ini stays. Throws
// SettingsError naming the file when the template cannot be read or the target written.
void WritePhpConfig(Panel& panel);

// One process of the FastCGI pool (Nginx layout): its port and how to start it.
struct PhpPoolProcess {
    int port = 0;
    LaunchOptions launch;
};

// The pool in start order: `cgiprocess` processes (at least one) on consecutive ports from
// `phpport`, each `php-cgi -b <ConnectAddress>:<port> -c <php.ini>` run in the PHP build folder.
// Paths are under `progdir`, so the pool runs from the virtual drive when it is in use.
std::vector<PhpPoolProcess> PhpPool(const Panel& panel);

}  // namespace vantorel
