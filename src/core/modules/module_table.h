#pragma once

#include <string>
#include <string_view>
#include <vector>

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

// The log file a module writes (or its standard error is appended to), under RootDir: the file
// of its tab in the log viewer.
std::string ModuleLogFile(const Panel& panel, Module module);

// The module's build folder and program under `base`: RootDir to recognise running processes and
// to test that files exist, `progdir` to launch (it may be the virtual drive).
std::string BuildFolder(const Panel& panel, const std::string& base, Module module);
std::string ProgramPath(const Panel& panel, const std::string& base, Module module);

// PostgreSQL's control program beside its server, and its data folder (as the modules see it).
std::string PgCtlPath(const Panel& panel, const std::string& base);
std::string PostgresDataFolder(const Panel& panel);

// The FTP server's own configuration under `base`, written at a start from the same users as
// modules/ftp/FileZilla Server.xml.
std::string FtpServerConfig(const Panel& panel, const std::string& base);
// True when the FTP server is to run: `ftp` is on and its program, the generated user list and
// the server's own configuration are there.
bool FtpReady(const Panel& panel);

// True when the module's setting names a build (not "none", not empty or missing); FTP and
// cron have no setting.
bool IsChosen(const Panel& panel, Module module);

// A path under `progdir` (the root folder as the modules see it, possibly the virtual drive),
// `relative` written with '/' and spelled with this system's separator.
std::string ProgPath(const Panel& panel, const std::string& relative);

// Which HTTP servers a build folder holds, read from its name (`httpdriver`, letter case
// ignored): Nginx alone with a PHP FastCGI pool, Apache alone with PHP inside, Apache with PHP
// inside behind an Nginx that serves the static files, or no HTTP server at all.
enum class HttpLayout { None, Nginx, Apache, ApacheBehindNginx };

HttpLayout HttpLayoutOf(std::string_view httpdriver);

// A file in the conf/ folder of the current `httpdriver` build under `base`.
std::string HttpConfFile(const Panel& panel, const std::string& base, const char* name);

// The generated configuration files of the current `httpdriver`, as the launched servers must be
// told them: under `progdir`, which is the virtual drive when one is in use.
std::string NginxConfFile(const Panel& panel);
std::string HttpdConfFile(const Panel& panel);
// Nginx's error log, the same file its configuration names. Nginx opens its built-in error log
// before it reads the configuration, so the launch passes this one with `-e`.
std::string NginxErrorLogFile(const Panel& panel);

// Each pool process is a small master that holds its port and keeps this many children serving
// it (PHP_FCGI_CHILDREN). When a child reaches `maxrequests` and ends, the master starts the next
// while the socket stays open, so no request finds the port closed; the children share the
// master's opcache. Two, so that a page and the request it makes to its own site (WordPress's
// loopback checks and wp-cron) are served at the same time even when Nginx's round-robin sends
// both to the same port.
constexpr int kPhpChildrenPerPort = 2;

// One process of a FastCGI pool: its build, its port and how to start it.
struct PhpPoolProcess {
    std::string build;  // the folder under modules/php
    int port = 0;
    LaunchOptions launch;
};

// The pool of `build` in start order: `cgiprocess` processes (at least one) on consecutive ports
// from `firstPort`, each `php-cgi -b <ConnectAddress>:<port> -c <php.ini>` run in the build
// folder, its standard error appended to `<build>_error.log`. Paths are under `progdir`, so the
// pool runs from the virtual drive when it is in use.
std::vector<PhpPoolProcess> PhpPoolOf(const Panel& panel, const std::string& build,
                                      long long firstPort);
// The profile's pool (Nginx layout): `phpdriver` from `phpport`.
std::vector<PhpPoolProcess> PhpPool(const Panel& panel);

// The user that PostgreSQL's programs run as: they refuse root, so a panel running as root hands
// them to the root folder's owner, or to "postgres" when root owns the folder too. Empty when
// the panel is no administrator (they run as the panel's own user).
std::string PostgresUser(const Panel& panel);

// The user the web server's workers and PHP run as when the panel runs as root, so a site (or a
// link in it) cannot reach what only root may read: the root folder's owner, or "www-data" when
// root owns the folder too. Empty when the panel is no administrator (they run as its user).
std::string WebUser(const Panel& panel);

}  // namespace vantorel
