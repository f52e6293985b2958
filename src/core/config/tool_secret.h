#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// phpMyAdmin's cookie key (its blowfish_secret): 32 random bytes, written once per root folder as
// 64 hexadecimal digits to PhpMyAdminSecretFile and kept from then on, so logins outlive a
// restart and no two root folders share a key; a file that holds no such key is replaced. Only
// the panel's user and the group of the user PHP runs as may read it. The key is never logged.
// Throws SettingsError naming the file when it cannot be written.
void KeepPhpMyAdminSecret(Panel& panel);

std::string PhpMyAdminSecretFile(const Panel& panel);

}  // namespace vantorel
