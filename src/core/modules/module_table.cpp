/*
 * Maps each Module to the setting that names its build, its kind folder under modules/ and its
 * program, and derives the module paths from that. The same paths serve two bases: RootDir for
 * existence checks and process matching, `progdir` for launching. The file also turns the `ip`
 * setting into listen and connect addresses and names each module's log file. It reads the HTTP
 * layout from `httpdriver` and builds the PHP FastCGI pool from `phpdriver`, `phpport` and
 * `cgiprocess`.
 */
#include "core/modules/module_table.h"

#include "base/file_io.h"
#include "core/settings/settings_load.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

namespace {

// One entry per module; an empty driverKey means a fixed folder with no driver name appended.
struct Row {
    const char* driverKey;
    const char* kindFolder;
    const char* program;  // relative to the build folder, without the platform's suffix
};

const Row& RowOf(Module module) {
    // Indexed by the enum's value, so the rows must stay in Module's order, one per member. Apache
    // and Nginx share `httpdriver`, so both find their programs in the same build folder.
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
    // "*" binds all interfaces; any other value is used as given.
    return ip == "*" ? "0.0.0.0" : ip;
}

std::string ConnectAddress(const Panel& panel) {
    const std::string& ip = panel.Settings.GetVar("ip");
    return ip == "*" ? "127.0.0.1" : ip;
}

const char* DriverKey(Module module) {
    return RowOf(module).driverKey;
}

// Example: base "/srv" and Redis with redisdriver "redis-7" give "/srv/modules/redis/redis-7";
// Cron gives "/srv/modules/cron".
std::string BuildFolder(const Panel& panel, const std::string& base, Module module) {
    const Row& row = RowOf(module);
    const char sep = panel.Os.Constants().pathSeparator;
    std::string folder = base + sep + "modules" + sep + row.kindFolder;
    if (*row.driverKey) folder += sep + panel.Settings.GetVar(row.driverKey);
    return folder;
}

std::string ProgramPath(const Panel& panel, const std::string& base, Module module) {
    const char sep = panel.Os.Constants().pathSeparator;
    // Slashes in the table's program path become the system separator, then exeSuffix is appended:
    // MySql gives <build>/bin/mysqld plus the suffix.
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

std::string FtpServerConfig(const Panel& panel, const std::string& base) {
    return BuildFolder(panel, base, Module::Ftp) + panel.Os.Constants().pathSeparator +
           "proftpd.conf";
}

bool FtpReady(const Panel& panel) {
    // An `ftp` value that ParseBool cannot read counts as off. The checks run left to right and
    // stop at the first false one.
    return ParseBool(panel.Settings.GetVar("ftp")).value_or(false) &&
           FileExists(ProgramPath(panel, panel.RootDir, Module::Ftp)) &&
           FileExists(panel.Path("modules/ftp/FileZilla Server.xml")) &&
           FileExists(FtpServerConfig(panel, panel.RootDir));
}

bool IsChosen(const Panel& panel, Module module) {
    const char* key = RowOf(module).driverKey;
    if (!*key) return true;
    // The comparison with "none" is exact and case-sensitive, so any other spelling counts as a
    // chosen build.
    const std::string driver = SettingText(panel, key);
    return !driver.empty() && driver != "none";
}

std::string ModuleLogFile(const Panel& panel, Module module) {
    const std::string driver = *DriverKey(module) ? SettingText(panel, DriverKey(module)) : "";
    std::string name;
    // Apache gets "_errora.log" because it shares `httpdriver` with Nginx, whose log is
    // "<httpdriver>_error.log"; without the distinct name both would share one file.
    switch (module) {
        case Module::Apache:
            name = driver + "_errora.log";
            break;
        case Module::Redis:
        case Module::Dns:
            name = driver + ".log";
            break;
        case Module::Ftp:
            name = "FileZilla Server.log";
            break;
        case Module::Cron:
            name = "cron.log";
            break;
        default:
            name = driver + "_error.log";
    }
    return panel.Path("userdata/logs/" + name);
}

std::string ProgPath(const Panel& panel, const std::string& relative) {
    const char sep = panel.Os.Constants().pathSeparator;
    std::string path = panel.Settings.GetVar("progdir");
    path += sep;
    // Example: progdir "/opt/v" and "modules/php/8.2/php.ini" give
    // "/opt/v/modules/php/8.2/php.ini", with each '/' spelled as the separator.
    for (char c : relative)
        path += c == '/' ? sep : c;
    return path;
}

// Substring tests: "Nginx-Apache" holds both names and gives ApacheBehindNginx; "nginx1.25" gives
// Nginx; a name with neither gives None.
HttpLayout HttpLayoutOf(std::string_view httpdriver) {
    const bool nginx = ContainsNoCase(httpdriver, "nginx");
    const bool apache = ContainsNoCase(httpdriver, "apache");
    if (nginx && apache) return HttpLayout::ApacheBehindNginx;
    if (nginx) return HttpLayout::Nginx;
    if (apache) return HttpLayout::Apache;
    return HttpLayout::None;
}

std::string HttpConfFile(const Panel& panel, const std::string& base, const char* name) {
    const char sep = panel.Os.Constants().pathSeparator;
    // Module::Nginx serves for both servers' files, since both resolve to the `httpdriver` build
    // folder.
    return BuildFolder(panel, base, Module::Nginx) + sep + "conf" + sep + name;
}

std::string NginxConfFile(const Panel& panel) {
    return HttpConfFile(panel, panel.Settings.GetVar("progdir"), "nginx.conf");
}

std::string HttpdConfFile(const Panel& panel) {
    return HttpConfFile(panel, panel.Settings.GetVar("progdir"), "httpd.conf");
}

std::string NginxErrorLogFile(const Panel& panel) {
    const char sep = panel.Os.Constants().pathSeparator;
    // The same file name that StartNginx passes to nginx with -e.
    return panel.Settings.GetVar("progdir") + sep + "userdata" + sep + "logs" + sep +
           panel.Settings.GetVar("httpdriver") + "_error.log";
}

std::vector<PhpPoolProcess> PhpPoolOf(const Panel& panel, const std::string& build,
                                      long long firstPort) {
    const std::string folder = "modules/php/" + build;
    const std::string program =
        ProgPath(panel, folder + "/php-cgi") + panel.Os.Constants().exeSuffix;
    const std::string ini = ProgPath(panel, folder + "/php.ini");
    const std::string address = ConnectAddress(panel);
    // Example: firstPort 9000 and cgiprocess 3 give ports 9000, 9001 and 9002; a cgiprocess of 0
    // or below still gives one process on 9000.
    const long long count = std::max(1LL, IntSetting(panel, "cgiprocess"));
    std::vector<PhpPoolProcess> pool;
    for (long long i = 0; i < count; ++i) {
        PhpPoolProcess process;
        process.build = build;
        process.port = static_cast<int>(firstPort + i);
        process.launch.program = program;
        process.launch.args = {"-b", address + ":" + std::to_string(process.port), "-c", ini};
        process.launch.workDir = ProgPath(panel, folder);
        // A php-cgi that cannot start says why on its standard error only.
        process.launch.logFile = ProgPath(panel, "userdata/logs/" + build + "_error.log");
        process.launch.runAsUser = WebUser(panel);
        pool.push_back(std::move(process));
    }
    return pool;
}

std::vector<PhpPoolProcess> PhpPool(const Panel& panel) {
    return PhpPoolOf(panel, panel.Settings.GetVar("phpdriver"), IntSetting(panel, "phpport"));
}

std::string WebUser(const Panel& panel) {
    return ServiceUser(panel, "www-data");
}

std::string PostgresUser(const Panel& panel) {
    return ServiceUser(panel, "postgres");
}

}  // namespace vantorel
