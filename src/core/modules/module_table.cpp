#include "core/modules/module_table.h"

#include "core/settings/text.h"

namespace vantorel {

namespace {

struct Row {
    const char* driverKey;
    const char* kindFolder;
    const char* program;  // relative to the build folder, without the platform's suffix
};

const Row& RowOf(Module module) {
    static const Row rows[] = {
        {"httpdriver", "http", "bin/httpd"},
        {"httpdriver", "http", "nginx"},
        {"phpdriver", "php", "php-cgi"},
        {"mysql_driver", "database", "bin/mysqld"},
        {"pg_driver", "database", "bin/postgres"},
        {"mongo_driver", "database", "mongod"},
        {"redisdriver", "redis", "redis-server"},
        {"memcachedriver", "memcached", "memcached"},
        {"dnsdriver", "dns", "named"},
        {"", "ftp", "ftp"},
        {"", "cron", "cron"},
    };
    return rows[static_cast<int>(module)];
}

}  // namespace

std::string BindAddress(const Panel& panel) {
    const std::string& ip = panel.Settings.GetVar("ip");
    return ip == "*" ? "0.0.0.0" : ip;
}

std::string ConnectAddress(const Panel& panel) {
    const std::string& ip = panel.Settings.GetVar("ip");
    return ip == "*" ? "127.0.0.1" : ip;
}

const char* DriverKey(Module module) {
    return RowOf(module).driverKey;
}

std::string BuildFolder(const Panel& panel, const std::string& base, Module module) {
    const Row& row = RowOf(module);
    const char sep = panel.Os.Constants().pathSeparator;
    std::string folder = base + sep + "modules" + sep + row.kindFolder;
    if (*row.driverKey) folder += sep + panel.Settings.GetVar(row.driverKey);
    return folder;
}

std::string ProgramPath(const Panel& panel, const std::string& base, Module module) {
    const char sep = panel.Os.Constants().pathSeparator;
    return BuildFolder(panel, base, module) + sep +
           ReplaceAll(RowOf(module).program, "/", std::string(1, sep)) +
           panel.Os.Constants().exeSuffix;
}

std::string PgCtlPath(const Panel& panel, const std::string& base) {
    const char sep = panel.Os.Constants().pathSeparator;
    return BuildFolder(panel, base, Module::PostgreSql) + sep + "bin" + sep + "pg_ctl" +
           panel.Os.Constants().exeSuffix;
}

std::string PostgresDataFolder(const Panel& panel) {
    const char sep = panel.Os.Constants().pathSeparator;
    return panel.Var("progdir") + sep + "userdata" + sep + panel.Var("pg_driver");
}

bool IsChosen(const Panel& panel, Module module) {
    const char* key = RowOf(module).driverKey;
    return !*key || panel.Settings.GetVar(key) != "none";
}

}  // namespace vantorel
