#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// modules/php/<phpdriver>/php.ini from userdata/config/<phpdriver>_php.ini, with BindAddress for
// `%ip%`. Without the template nothing is done and an existing php.ini stays. Throws
// SettingsError naming the file when the template cannot be read or the target written.
void WritePhpConfig(Panel& panel);

}  // namespace vantorel
