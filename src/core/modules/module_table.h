#pragma once

#include <string>

#include "core/settings/panel.h"

namespace vantorel {

// The servers the panel runs. A profile setting names each one's build folder under modules/;
// "none" switches it off.
enum class Module {
    Apache,
    Nginx,
    PhpCgi,
    MySql,
    PostgreSql,
    MongoDb,
    Redis,
    Memcached,
    Dns,
    Ftp,
    Cron
};

// The address modules listen on ("*" in the profile means all) and the one they are reached at.
std::string BindAddress(const Panel& panel);
std::string ConnectAddress(const Panel& panel);

// The setting that names the module's build ("" for FTP and cron, which have fixed folders).
const char* DriverKey(Module module);

// The module's build folder and program under `base`: RootDir to recognise running processes and
// to test that files exist, `progdir` to launch (it may be the virtual drive).
std::string BuildFolder(const Panel& panel, const std::string& base, Module module);
std::string ProgramPath(const Panel& panel, const std::string& base, Module module);

// PostgreSQL's control program beside its server, and its data folder (as the modules see it).
std::string PgCtlPath(const Panel& panel, const std::string& base);
std::string PostgresDataFolder(const Panel& panel);

// True when the module's setting names a build (not "none"); FTP and cron have no setting.
bool IsChosen(const Panel& panel, Module module);

}  // namespace vantorel
