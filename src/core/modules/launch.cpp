/*
 * Starts the panel's modules in a fixed order: a Bind DNS server, the DNS flush rule, memcached,
 * cron, PostgreSQL, MariaDB, Redis, MongoDB, FTP and, last, the HTTP layout. Programs are tested
 * for existence under RootDir but launched from `progdir`. Most modules send their output to
 * userdata/logs/<driver>_error.log. Module launches go through Os.Launch and are not awaited. The
 * first-run data initialisers of PostgreSQL and MariaDB are awaited, so each server starts on an
 * initialised folder.
 */
#include "core/modules/launch.h"

#include <filesystem>
#include <fstream>

#include "core/modules/http_config.h"
#include "core/modules/module_table.h"
#include "core/modules/php_config.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/stack/database_config.h"
#include "core/stack/hosts_section.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

bool Exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

// A setting the profile lacks throws std::out_of_range here, as every Settings read does.
const std::string& Var(const Panel& panel, const char* key) {
    return panel.Settings.GetVar(key);
}

// The separator goes only between parts and only after a non-empty start: {"", "bin"} gives "bin",
// with no leading separator.
std::string Join(const Panel& panel, std::initializer_list<std::string> parts) {
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += panel.Os.Constants().pathSeparator;
        path += part;
    }
    return path;
}

void LogStarting(Panel& panel, const std::string& name) {
    panel.Log("  " + Var(panel, "sv102") + " " + name);
}

// Starts a module detached; a program that is missing or dies at once is found out by the
// launch check, which names the module.
void Start(Panel& panel, LaunchOptions launch) {
    panel.Os.Launch(launch);
}

std::string LogFile(const Panel& panel, const std::string& name) {
    return Join(panel, {Var(panel, "progdir"), "userdata", "logs", name});
}

// The log switch chooses between -vv and -v, so memcached logs more when memcache_log is on.
void StartMemcached(Panel& panel) {
    const std::string& driver = Var(panel, "memcachedriver");
    std::vector<std::string> args = {"-m",
                                     Var(panel, "maxmemcache"),
                                     "-p",
                                     Var(panel, "memcacheport"),
                                     "-l",
                                     BindAddress(panel),
                                     BoolSetting(panel, "memcache_log") ? "-vv" : "-v"};
    // Memcached refuses to run as root unless told which user to be.
    if (panel.IsAdmin) args.insert(args.end(), {"-u", "root"});
    Start(panel, {ProgramPath(panel, Var(panel, "progdir"), Module::Memcached), args,
                  BuildFolder(panel, Var(panel, "progdir"), Module::Memcached),
                  LogFile(panel, driver + "_error.log"), ""});
}

// A fresh MariaDB build has no data folder; the first start makes one, as PostgreSQL's does.
void InitialiseMySqlData(Panel& panel, const std::string& build, const std::string& dataDir) {
    // An existing data folder counts as initialised, whatever it holds; only a missing one runs
    // the installer.
    if (Exists(dataDir)) return;
    panel.Trace("  Запуск mariadb-install-db");
    const std::string installer = Join(panel, {build, "bin", "mariadb-install-db"});
    // Without the installer nothing is prepared, and mysqld is still started afterwards.
    if (!Exists(installer)) return;
    panel.Os.SetEnv("MYSQLD_BOOTSTRAP", Join(panel, {build, "bin", "mysqld"}));
    int status =
        panel.Os.RunAndWait({installer,
                             {"--defaults-file=" + Join(panel, {build, "my.ini"}),
                              "--basedir=" + build, "--datadir=" + dataDir, "--user=root",
                              "--auth-root-authentication-method=normal", "--skip-test-db"},
                             build,
                             LogFile(panel, Var(panel, "mysql_driver") + "_error.log"),
                             ""});
    // A failing installer is only traced; StartMySql goes on to launch the server.
    if (status != 0) panel.Trace("  mariadb-install-db: код " + std::to_string(status));
}

void StartMySql(Panel& panel) {
    const std::string& progdir = Var(panel, "progdir");
    const std::string& driver = Var(panel, "mysql_driver");
    const std::string build = BuildFolder(panel, progdir, Module::MySql);
    // The data folder is userdata/<mysql_driver> under `progdir`, the same path the installer is
    // given.
    InitialiseMySqlData(panel, build, Join(panel, {progdir, "userdata", driver}));
    // The Linux build rejects --standalone (a Windows service switch); --console only keeps the
    // log on standard error, which goes to the module's log file.
    Start(panel, {ProgramPath(panel, progdir, Module::MySql),
                  {"--defaults-file=" + Join(panel, {build, "my.ini"}), "--user=root", "--console"},
                  Join(panel, {build, "bin"}),
                  LogFile(panel, driver + "_error.log"),
                  ""});
}

void StartPostgres(Panel& panel) {
    const std::string& progdir = Var(panel, "progdir");
    const std::string& driver = Var(panel, "pg_driver");
    const std::string bin = Join(panel, {BuildFolder(panel, progdir, Module::PostgreSql), "bin"});
    const std::string data = Join(panel, {progdir, "userdata", driver});
    // Empty when the panel is no administrator; then the log and the data folder keep the panel's
    // own owner.
    const std::string user = PostgresUser(panel);
    const std::string log = LogFile(panel, driver + "_error.log");
    if (!user.empty()) {
        // The server writes its own log there too, as that user.
        std::ofstream(log, std::ios::app).close();
        panel.Os.SetOwner(log, user);
    }
    // On a first run only, the folder is made with owner-only permissions, which PostgreSQL
    // requires of its data folder, and handed to the service user. initdb then sets trust
    // authentication for the postgres role and applies the profile's encoding and locale.
    // Filesystem errors are ignored.
    if (!Exists(data)) {
        panel.Trace("  Запуск postgresql initdb");
        std::error_code ec;
        fs::create_directories(data, ec);
        fs::permissions(data, fs::perms::owner_all, ec);
        if (!user.empty()) panel.Os.SetOwner(data, user);
        panel.Os.RunAndWait(
            {Join(panel, {bin, "initdb"}),
             {"-U", "postgres", "-A", "trust", "-D", data,
              "--encoding=" + Var(panel, "pginitencode"), "--locale=" + Var(panel, "pginitlocale")},
             bin,
             log,
             user});
        // Runs only inside the first-run branch, so once per new data folder and after initdb has
        // filled it.
        WritePostgresFirstRunConfig(panel);
    }
    LogStarting(panel, driver);
    // -w makes pg_ctl itself wait for the server's startup and -s keeps it quiet; the panel still
    // does not wait for pg_ctl.
    Start(panel, {Join(panel, {bin, "pg_ctl"}), {"start", "-w", "-D", data, "-s"}, bin, log, user});
}

void StartNginx(Panel& panel) {
    const std::string& progdir = Var(panel, "progdir");
    // The prefix ends with '/' so that nginx can join relative paths onto it. The error log is
    // passed with -e, so the launch itself gets no log file.
    const std::string build = BuildFolder(panel, progdir, Module::Nginx);
    // -p and -e keep nginx off its compiled-in /var paths before it has read its configuration.
    Start(panel, {ProgramPath(panel, progdir, Module::Nginx),
                  {"-c", Join(panel, {build, "conf", "nginx.conf"}), "-p", build + "/", "-e",
                   LogFile(panel, Var(panel, "httpdriver") + "_error.log")},
                  build,
                  "",
                  ""});
}

void StartApache(Panel& panel) {
    const std::string& progdir = Var(panel, "progdir");
    const std::string build = BuildFolder(panel, progdir, Module::Apache);
    Start(panel, {ProgramPath(panel, progdir, Module::Apache),
                  {"-f", Join(panel, {build, "conf", "httpd.conf"})},
                  Join(panel, {build, "bin"}),
                  "",
                  ""});
}

}  // namespace

// Example: a RootDir owned by "web" gives "web"; one owned by root, or whose owner comes back
// empty, gives "postgres".
std::string PostgresUser(const Panel& panel) {
    if (!panel.IsAdmin) return "";
    std::string owner = panel.Os.FileOwner(panel.RootDir);
    return owner.empty() || owner == "root" ? "postgres" : owner;
}

void LaunchModules(Panel& panel) {
    const std::string& root = panel.RootDir;
    const std::string& progdir = Var(panel, "progdir");
    // A chosen module counts as installed only when its program exists under RootDir; the launch
    // itself uses the `progdir` path.
    auto installed = [&](Module module) {
        return IsChosen(panel, module) && Exists(ProgramPath(panel, root, module));
    };

    // Only a Bind driver is launched, its name matched case-insensitively; any other dnsdriver
    // value starts nothing here.
    if (installed(Module::Dns) && ContainsNoCase(Var(panel, "dnsdriver"), "Bind")) {
        const std::string& driver = Var(panel, "dnsdriver");
        LogStarting(panel, driver);
        Start(panel, {ProgramPath(panel, progdir, Module::Dns),
                      {"-4", "-f", "-n", "1", "-c",
                       Join(panel, {progdir, "userdata", driver, "dns.conf"})},
                      BuildFolder(panel, progdir, Module::Dns),
                      "",
                      ""});
    }
    panel.Trace("  Сброс DNS кэша");
    // Applied whether or not a DNS server was started.
    ApplyDnsFlushRule(panel);
    if (installed(Module::Memcached)) {
        LogStarting(panel, Var(panel, "memcachedriver"));
        StartMemcached(panel);
    }
    const std::string cronFolder = BuildFolder(panel, progdir, Module::Cron);
    // Cron has no setting; it runs only when both its program and modules/cron/cron.tab exist.
    if (Exists(ProgramPath(panel, root, Module::Cron)) &&
        Exists(panel.Path("modules/cron/cron.tab"))) {
        Start(panel, {ProgramPath(panel, progdir, Module::Cron), {"-ns"}, cronFolder, "", ""});
    }
    // PostgreSQL, MariaDB, Redis and MongoDB start on their setting alone, with no program check;
    // a missing program is left to the launch check.
    if (IsChosen(panel, Module::PostgreSql)) StartPostgres(panel);
    if (IsChosen(panel, Module::MySql)) {
        LogStarting(panel, Var(panel, "mysql_driver"));
        StartMySql(panel);
    }
    if (IsChosen(panel, Module::Redis)) {
        const std::string& driver = Var(panel, "redisdriver");
        LogStarting(panel, driver);
        Start(panel, {ProgramPath(panel, progdir, Module::Redis),
                      {Join(panel, {BuildFolder(panel, progdir, Module::Redis), "redis.conf"})},
                      BuildFolder(panel, progdir, Module::Redis),
                      LogFile(panel, driver + ".log"),
                      ""});
    }
    if (IsChosen(panel, Module::MongoDb)) {
        const std::string& driver = Var(panel, "mongo_driver");
        const std::string build = BuildFolder(panel, progdir, Module::MongoDb);
        LogStarting(panel, driver);
        Start(panel, {ProgramPath(panel, progdir, Module::MongoDb),
                      {"--dbpath", Join(panel, {progdir, "userdata", driver}), "--config",
                       Join(panel, {build, "mongodb.conf"}), "--logappend", "--logpath",
                       LogFile(panel, driver + "_error.log")},
                      build,
                      "",
                      ""});
    }
    // FTP runs when `ftp` reads as true and both its program and the generated user file exist.
    if (BoolSetting(panel, "ftp") && Exists(ProgramPath(panel, root, Module::Ftp)) &&
        Exists(panel.Path("modules/ftp/FileZilla Server.xml"))) {
        panel.Log("  " + Var(panel, "sv103"));
        Start(panel, {ProgramPath(panel, progdir, Module::Ftp),
                      {"/compat", "/start"},
                      BuildFolder(panel, progdir, Module::Ftp),
                      "",
                      ""});
    }
    // In the Nginx layout the FastCGI pool starts before Nginx, so its ports are listening when
    // Nginx forwards requests to them; behind Nginx, Apache likewise starts first. An httpdriver
    // name with neither server in it starts no HTTP server.
    switch (HttpLayoutOf(Var(panel, "httpdriver"))) {
        case HttpLayout::Nginx: {
            LogStarting(panel, Var(panel, "phpdriver"));
            for (const PhpPoolProcess& process : PhpPool(panel))
                Start(panel, process.launch);
            LogStarting(panel, Var(panel, "httpdriver"));
            StartNginx(panel);
            break;
        }
        case HttpLayout::Apache:
            LogStarting(panel, Var(panel, "httpdriver"));
            StartApache(panel);
            break;
        case HttpLayout::ApacheBehindNginx:
            LogStarting(panel, Var(panel, "httpdriver"));
            StartApache(panel);
            StartNginx(panel);
            break;
        case HttpLayout::None:
            break;
    }
}

}  // namespace vantorel
