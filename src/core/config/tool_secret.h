#pragma once

#include <optional>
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

// The password of the database superusers (MariaDB's root, PostgreSQL's postgres) for logins
// with a password: 16 random bytes as 32 hexadecimal digits, made once per root folder in
// DatabasePasswordFile and kept from then on; a file that holds no such password is replaced.
// Only the panel's user may read it (the servers run as that user). Returns the password, which
// is never logged. Throws SettingsError naming the file when it cannot be written.
std::string KeepDatabasePassword(Panel& panel);

// The kept password; nullopt before the first start with a database made one.
std::optional<std::string> DatabasePassword(const Panel& panel);

std::string DatabasePasswordFile(const Panel& panel);

}  // namespace vantorel
