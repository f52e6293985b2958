#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// modules/php/<phpdriver>/php.ini from userdata/config/<phpdriver>_php.ini, with BindAddress for
// `%ip%`. Without the template nothing is done and an existing php.ini stays. Throws
// SettingsError naming the file when the template cannot be read or the target written.
// Each build a site runs on besides `phpdriver` (SitePhp) gets its php.ini the same way from
// `userdata/config/<build>_php.ini`, or from the `phpdriver` template when it has none; either
// way `%phpdriver%` stands for that build.
void WritePhpConfig(Panel& panel);

}  // namespace vantorel
