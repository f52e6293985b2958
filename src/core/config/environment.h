#pragma once

#include <optional>
#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// The environment the modules inherit, and the user's hooks. The start procedure calls
// PrepareModuleEnvironment once, after every configuration file is written and before the first
// launch.

// PATH for the modules: the chosen PHP build's folders first, then the other chosen builds, the
// HTTP build, the system's own part, and with `crpath` the lines of userdata/config/path.txt
// and the PATH the panel inherited. Spelled with this system's separators.
std::string ModulePath(const Panel& panel);

// Sets PATH, the PHP, ImageMagick, PEAR, home, Git and OpenSSL variables (each through
// SetEnvValue, so an empty value leaves the variable alone), PHP_FCGI_MAX_REQUESTS and
// PHP_FCGI_CHILDREN outside the Apache layouts, the database clients' server (MYSQL_HOME,
// PGHOST, PGPORT, PGUSER, REDIS_HOST, REDIS_PORT) for the chosen databases, and PHP_INI_SCAN_DIR to
// the empty text so that PHP reads only the generated php.ini.
void SetModuleEnvironment(Panel& panel);

// Runs the hook `name`: when userdata/<name>.tpl.sh exists, writes userdata/<name>.sh from it
// (placeholders replaced, `address` for `%ip%`), runs it with /bin/sh in the root folder and
// waits for it without limit; with `debugmode` on it runs in a terminal window where there is one
// (then the terminal's exit code stands for the script's). Returns its exit code (-1 when it
// could not be started), or nullopt when there is no template. Throws SettingsError when the
// script cannot be written.
std::optional<int> RunBatchHook(Panel& panel, const std::string& name, const std::string& address);

// SetModuleEnvironment, then the pre_start hook with BindAddress.
void PrepareModuleEnvironment(Panel& panel);

}  // namespace vantorel
