#include "core/stack/launch.h"

#include <filesystem>
#include <fstream>
#include <functional>

#include "base/file_io.h"
#include "core/config/database_config.h"
#include "core/config/http_config.h"
#include "core/config/php_config.h"
#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/hosts_section.h"
#include "core/sites/site_php.h"
#include "core/stack/database_password.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

std::string Join(const Panel& panel, std::initializer_list<std::string> parts) {
    std::string path;
    for (const std::string& part : parts) {
        if (!path.empty()) path += panel.Os.Constants().pathSeparator;
        path += part;
    }
    return path;
}

// `relative` is below userdata/, a folder only the panel's user can change.
bool HandOverInUserdata(Panel& panel, const std::string& relative, const std::string& user,
                        HandOverDepth depth) {
    return panel.Os.HandOver(Join(panel, {panel.Var("progdir"), "userdata"}), relative, user,
                             depth);
}

void LogStarting(Panel& panel, const std::string& name) {
    panel.Log("  " + panel.Var("sv102") + " " + name);
}

// Starts a module detached; a program that dies at once is found out by the launch check, which
// names the module.
void Start(Panel& panel, LaunchOptions launch) {
    panel.Os.Launch(launch);
}

// For the servers a profile may give a port below 1024 (HTTP, DNS, FTP).
LaunchOptions MayBindLowPorts(LaunchOptions launch) {
    launch.bindLowPorts = true;
    return launch;
}

bool DebugMode(const Panel& panel) {
    return BoolSetting(panel, "debugmode");
}

std::string ShellQuote(const std::string& text) {
    return "'" + ReplaceAll(text, "'", "'\\''") + "'";
}

std::string CommandLine(const LaunchOptions& launch) {
    std::string line = ShellQuote(launch.program);
    for (const std::string& arg : launch.args)
        line += " " + ShellQuote(arg);
    return line;
}

// A debug script: the commands, then a pause so the window stays open to read their output.
void WriteDebugScript(Panel& panel, const std::string& path, const std::string& workDir,
                      const std::vector<std::string>& commands) {
    std::string text = "#!/bin/sh\ncd " + ShellQuote(workDir) + "\n";
    for (const std::string& command : commands)
        text += command + "\n";
    text += "read -r _\n";
    if (IoResult written = WriteFileAtomic(path, text); !written) {
        panel.Log("  " + written.error);
    }
}

// One module start. With `debugmode` on, the module runs in a terminal window from `script` (in
// its folder), so its console output can be read; where no terminal can be opened (no display),
// or the module must run as another user, it starts hidden all the same. The script of an
// earlier debug start is removed first in either mode.
void StartModule(Panel& panel, const LaunchOptions& hidden, const std::string& script,
                 const std::optional<std::vector<std::string>>& debugArgs = std::nullopt) {
    DeleteFile(script);
    if (DebugMode(panel)) {
        LaunchOptions shown = hidden;
        if (debugArgs) shown.args = *debugArgs;
        WriteDebugScript(panel, script, shown.workDir, {CommandLine(shown)});
        if (hidden.runAsUser.empty() && panel.Os.OpenConsole(script, shown.workDir)) return;
    }
    Start(panel, hidden);
}

std::string LogFile(const Panel& panel, const std::string& name) {
    return Join(panel, {panel.Var("progdir"), "userdata", "logs", name});
}

void StartMemcached(Panel& panel) {
    const std::string& driver = panel.Var("memcachedriver");
    std::vector<std::string> args = {"-m",
                                     panel.Var("maxmemcache"),
                                     "-p",
                                     panel.Var("memcacheport"),
                                     "-l",
                                     BindAddress(panel),
                                     BoolSetting(panel, "memcache_log") ? "-vv" : "-v"};
    const std::string build = BuildFolder(panel, panel.Var("progdir"), Module::Memcached);
    std::vector<std::string> debugArgs = args;
    debugArgs[6] = "-vv";  // the console always shows every request
    StartModule(panel,
                {ProgramPath(panel, panel.Var("progdir"), Module::Memcached), args, build,
                 LogFile(panel, driver + "_error.log"), WebUser(panel)},
                Join(panel, {build, "debug.sh"}), debugArgs);
}

// Makes a database's data folder the crash-proof way: `install` fills a folder beside it, which
// becomes the data folder only once the installer succeeded. A folder an earlier installer left
// (the panel killed half-way, the machine switched off) is removed and the installation redone,
// so a data folder that exists is always a complete one. False, with the reason in the log, when
// the installation failed; the launch check then names the module.
bool InstallDataFolder(Panel& panel, const std::string& dataDir, const std::string& installer,
                       const std::string& logFile,
                       const std::function<bool(const std::string& tempDir)>& install) {
    const std::string temp = dataDir + ".installing";
    if (FileExists(temp) || FolderExists(temp)) {
        panel.Log("  " + Phrase(panel, "log_unfinished",
                                "Removing {1}, left by an installation that did not finish",
                                {temp}));
        if (!DelDir(panel, temp)) return false;
    }
    if (!install(temp)) {
        panel.Log("  " + Phrase(panel, "log_install_failed",
                                "{1} could not make {2}; its output is in {3}",
                                {installer, dataDir, logFile}));
        DelDir(panel, temp);
        return false;
    }
    std::error_code ec;
    fs::rename(temp, dataDir, ec);
    if (ec) {
        panel.Log("  " + Phrase(panel, "log_cannot_rename", "Cannot rename {1} to {2}: {3}",
                                {temp, dataDir, ec.message()}));
        return false;
    }
    return true;
}

// A server run as the web user (a root panel's) writes its socket and pid file to
// userdata/temp, its own logs (made here, as the panel's) and its data folder, all of which
// become that user's. A data folder that is already that user's is not walked again.
void HandOverServerFiles(Panel& panel, const std::string& user,
                         const std::vector<std::string>& logs, const std::string& data) {
    // The server refuses to start without its folder, whoever it runs as.
    const std::string folder = panel.Path("userdata/" + data);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (user.empty()) return;
    HandOverInUserdata(panel, "temp", user, HandOverDepth::Self);
    for (const std::string& name : logs) {
        std::ofstream(fs::path(LogFile(panel, name)), std::ios::app).close();
        HandOverInUserdata(panel, "logs/" + name, user, HandOverDepth::Self);
    }
    if (panel.Os.FileOwner(folder) != user &&
        !HandOverInUserdata(panel, data, user, HandOverDepth::Tree)) {
        panel.Log("  " + Phrase(panel, "log_cannot_hand", "Cannot hand userdata/{1} to {2}",
                                {data, user}));
    }
}

// A fresh MariaDB build has no data folder; the first start makes one, as PostgreSQL's does.
// Nobody gets in with a password until the start gives root the root folder's: root, and an
// account named after the system user the server runs as, take only that user (and root)
// through the socket.
void InitialiseMySqlData(Panel& panel, const std::string& build, const std::string& user) {
    const std::string& driver = panel.Var("mysql_driver");
    // As the server sees it: the installer runs as the server's user, through the access path.
    const std::string dataDir = Join(panel, {panel.Var("progdir"), "userdata", driver});
    if (FolderExists(dataDir)) return;
    panel.Trace("  Запуск mariadb-install-db");
    const std::string installer = Join(panel, {build, "bin", "mariadb-install-db"});
    if (!FileExists(installer)) return;
    panel.Os.SetEnv("MYSQLD_BOOTSTRAP", Join(panel, {build, "bin", "mysqld"}));
    const std::string log = LogFile(panel, driver + "_error.log");
    InstallDataFolder(panel, dataDir, installer, log, [&](const std::string& temp) {
        std::error_code ec;
        fs::create_directories(temp, ec);
        if (!user.empty())
            HandOverInUserdata(panel, driver + ".installing", user, HandOverDepth::Self);
        return panel.Os.RunAndWait(
                   {installer,
                    {"--defaults-file=" + Join(panel, {build, "my.ini"}), "--basedir=" + build,
                     "--datadir=" + temp, "--auth-root-authentication-method=socket",
                     "--auth-root-socket-user=" + SystemUserName(panel, user), "--skip-test-db",
                     "--skip-name-resolve"},
                    build,
                    log,
                    user}) == 0;
    });
}

void StartMySql(Panel& panel) {
    const std::string& progdir = panel.Var("progdir");
    const std::string& driver = panel.Var("mysql_driver");
    const std::string build = BuildFolder(panel, progdir, Module::MySql);
    const std::string user = WebUser(panel);
    HandOverServerFiles(panel, user, {driver + "_error.log", driver + "_queries.log"},
                        "temp/mysql_files");
    InitialiseMySqlData(panel, build, user);
    HandOverServerFiles(panel, user, {}, driver);
    // The Linux build rejects --standalone (a Windows service switch); --console only keeps the
    // log on standard error, which goes to the module's log file. Files the server writes for a
    // client (SELECT ... INTO OUTFILE) land only in its own folder.
    StartModule(
        panel,
        {ProgramPath(panel, progdir, Module::MySql),
         {"--defaults-file=" + Join(panel, {build, "my.ini"}), "--console",
          "--secure-file-priv=" + Join(panel, {progdir, "userdata", "temp", "mysql_files"})},
         Join(panel, {build, "bin"}),
         LogFile(panel, driver + "_error.log"),
         user},
        Join(panel, {build, "debug.sh"}));
}

void StartPostgres(Panel& panel) {
    const std::string& progdir = panel.Var("progdir");
    const std::string& driver = panel.Var("pg_driver");
    const std::string build = BuildFolder(panel, progdir, Module::PostgreSql);
    const std::string bin = Join(panel, {build, "bin"});
    const std::string data = PostgresDataFolder(panel);
    const std::string user = PostgresUser(panel);
    const std::string log = LogFile(panel, driver + "_error.log");
    if (!user.empty()) {
        // The server writes its own log there too, as that user.
        std::ofstream(fs::path(log), std::ios::app).close();
        HandOverInUserdata(panel, "logs/" + driver + "_error.log", user, HandOverDepth::Self);
    }
    if (!FolderExists(data)) {
        panel.Trace("  Запуск postgresql initdb");
        const std::string initdb = Join(panel, {bin, "initdb"});
        const bool installed =
            InstallDataFolder(panel, data, initdb, log, [&](const std::string& temp) {
                std::error_code ec;
                fs::create_directories(temp, ec);
                fs::permissions(temp, fs::perms::owner_all, ec);
                if (!user.empty())
                    HandOverInUserdata(panel, driver + ".installing", user, HandOverDepth::Self);
                // initdb's own pg_hba.conf stays where there is no template: it trusts nobody.
                const LaunchOptions launch{
                    initdb,
                    {"-U", "postgres", "--auth-local=peer", "--auth-host=scram-sha-256", "-D", temp,
                     "--encoding=" + panel.Var("pginitencode"),
                     "--locale=" + panel.Var("pginitlocale")},
                    bin,
                    log,
                    user};
                const std::string initScript = Join(panel, {build, "debuginit.sh"});
                DeleteFile(initScript);
                if (DebugMode(panel))
                    WriteDebugScript(panel, initScript, bin, {CommandLine(launch)});
                if (DebugMode(panel) && user.empty() && panel.Os.OpenConsole(initScript, bin)) {
                    WaitForProcess(panel, 20, 80, initdb);
                    // The console keeps the exit code; a failed initdb removes its folder again.
                    return FileExists(Join(panel, {temp, "global", "pg_control"}));
                }
                return panel.Os.RunAndWait(launch) == 0;
            });
        if (installed) WritePostgresFirstRunConfig(panel);
    }
    LogStarting(panel, driver);
    StartModule(panel,
                {PgCtlPath(panel, progdir), {"start", "-w", "-D", data, "-s"}, bin, log, user},
                Join(panel, {build, "debug.sh"}));
}

void StartNginx(Panel& panel, const char* script) {
    const std::string& progdir = panel.Var("progdir");
    const std::string build = BuildFolder(panel, progdir, Module::Nginx);
    // -p and -e keep nginx off its compiled-in /var paths before it has read its configuration.
    StartModule(
        panel,
        MayBindLowPorts({ProgramPath(panel, progdir, Module::Nginx),
                         {"-c", Join(panel, {build, "conf", "nginx.conf"}), "-p", build + "/", "-e",
                          LogFile(panel, panel.Var("httpdriver") + "_error.log")},
                         build,
                         "",
                         ""}),
        Join(panel, {build, script}));
}

void StartApache(Panel& panel, const char* script) {
    const std::string& progdir = panel.Var("progdir");
    const std::string build = BuildFolder(panel, progdir, Module::Apache);
    StartModule(panel,
                MayBindLowPorts({ProgramPath(panel, progdir, Module::Apache),
                                 {"-f", Join(panel, {build, "conf", "httpd.conf"})},
                                 Join(panel, {build, "bin"}),
                                 // What Apache says before it has opened its own log (a
                                 // configuration it refuses).
                                 LogFile(panel, panel.Var("httpdriver") + "_errora.log"),
                                 ""}),
                Join(panel, {build, script}));
}

// What the web server's workers and PHP write (sessions, uploads, temporary files, PHP's log and
// the mail program's logs, which PHP runs) becomes theirs when they run as another user than the
// panel; the panel, as root, still writes there too.
// The web user owns userdata/temp and can put a link anywhere in there: the hand-over follows
// none, and the panel never walks into a folder by a name that user could have changed.
void HandOverWritableFiles(Panel& panel) {
    const std::string user = WebUser(panel);
    if (user.empty()) return;
    std::vector<std::string> logs = {panel.Var("phpdriver") + "_error.log", "mail_debug.log",
                                     "mail_error.log"};
    for (const std::string& build : SitePhpBuilds(panel))
        logs.push_back(build + "_error.log");
    for (const std::string& name : logs) {
        std::ofstream(fs::path(panel.Path("userdata/logs/" + name)), std::ios::app).close();
        HandOverInUserdata(panel, "logs/" + name, user, HandOverDepth::Self);
    }
    for (const char* folder : {"temp", "temp/xdebug", "temp/email"}) {
        if (!HandOverInUserdata(panel, folder, user, HandOverDepth::Files))
            panel.Log("  " + Phrase(panel, "log_cannot_hand_why",
                                    "Cannot hand userdata/{1} to {2}: it is missing, a link, or "
                                    "holds a file with other names",
                                    {folder, user}));
    }
}

// The pools (the profile's and the sites' own builds); in debug mode one script per process in
// its build's folder, and one console that runs them all.
void StartPhpPool(Panel& panel) {
    const std::string build = BuildFolder(panel, panel.Var("progdir"), Module::PhpCgi);
    const std::string script = Join(panel, {build, "debug.sh"});
    DeleteFile(script);
    const std::vector<PhpPoolProcess> pool = AllPhpPools(panel);
    for (const std::string& other : SitePhpBuilds(panel))
        LogStarting(panel, other);
    if (DebugMode(panel)) {
        std::vector<std::string> all;
        for (std::size_t i = 0; i < pool.size(); ++i) {
            const std::string folder = pool[i].launch.workDir;
            const std::string one = Join(panel, {folder, "debug" + std::to_string(i) + ".sh"});
            WriteDebugScript(panel, one, folder, {CommandLine(pool[i].launch)});
            all.push_back(CommandLine(pool[i].launch) + " &");
        }
        all.push_back("wait");
        WriteDebugScript(panel, script, build, all);
        if (panel.Os.OpenConsole(script, build)) return;
    }
    for (const PhpPoolProcess& process : pool)
        Start(panel, process.launch);
}

// The programs of the chosen modules that are not there: each would only be found out by the
// launch check's full wait, under its module's name rather than its path.
std::vector<std::string> MissingPrograms(const Panel& panel) {
    std::vector<Module> modules;
    switch (HttpLayoutOf(panel.Var("httpdriver"))) {
        case HttpLayout::Nginx:
            modules = {Module::Nginx, Module::PhpCgi};
            break;
        case HttpLayout::Apache:
            modules = {Module::Apache};
            break;
        case HttpLayout::ApacheBehindNginx:
            modules = {Module::Apache, Module::Nginx};
            break;
        case HttpLayout::None:
            break;
    }
    for (Module module : {Module::MySql, Module::PostgreSql, Module::Redis, Module::MongoDb,
                          Module::Memcached, Module::Dns}) {
        if (IsChosen(panel, module)) modules.push_back(module);
    }
    std::vector<std::string> missing;
    for (Module module : modules) {
        const std::string program = ProgramPath(panel, panel.RootDir, module);
        if (!FileExists(program)) missing.push_back(program);
    }
    if (IsChosen(panel, Module::PostgreSql) && !FileExists(PgCtlPath(panel, panel.RootDir))) {
        missing.push_back(PgCtlPath(panel, panel.RootDir));
    }
    return missing;
}

}  // namespace

std::vector<Module> LaunchedModules(const Panel& panel) {
    std::vector<Module> modules;
    auto installed = [&](Module module) {
        return IsChosen(panel, module) && FileExists(ProgramPath(panel, panel.RootDir, module));
    };
    if (installed(Module::Dns) && ContainsNoCase(panel.Var("dnsdriver"), "Bind")) {
        modules.push_back(Module::Dns);
    }
    if (installed(Module::Memcached)) modules.push_back(Module::Memcached);
    if (FileExists(ProgramPath(panel, panel.RootDir, Module::Cron)) &&
        FileExists(panel.Path("modules/cron/cron.tab"))) {
        modules.push_back(Module::Cron);
    }
    for (Module module : {Module::PostgreSql, Module::MySql, Module::Redis, Module::MongoDb}) {
        if (IsChosen(panel, module)) modules.push_back(module);
    }
    if (FtpReady(panel)) modules.push_back(Module::Ftp);
    const HttpLayout layout = HttpLayoutOf(panel.Var("httpdriver"));
    switch (layout) {
        case HttpLayout::Nginx:
            modules.insert(modules.end(), {Module::PhpCgi, Module::Nginx});
            break;
        case HttpLayout::Apache:
        case HttpLayout::ApacheBehindNginx:
            // PHP runs inside Apache; only the sites' own builds have pools here.
            if (!SitePhpBuilds(panel).empty()) modules.push_back(Module::PhpCgi);
            modules.push_back(Module::Apache);
            if (layout == HttpLayout::ApacheBehindNginx) modules.push_back(Module::Nginx);
            break;
        case HttpLayout::None:
            break;
    }
    return modules;
}

void LaunchModule(Panel& panel, Module module) {
    const std::string& progdir = panel.Var("progdir");
    const bool behindNginx = HttpLayoutOf(panel.Var("httpdriver")) == HttpLayout::ApacheBehindNginx;
    switch (module) {
        case Module::Dns: {
            const std::string& driver = panel.Var("dnsdriver");
            LogStarting(panel, driver);
            const std::string conf = Join(panel, {progdir, "userdata", driver, "dns.conf"});
            const std::string build = BuildFolder(panel, progdir, Module::Dns);
            // In a console named stays in the foreground with its log there (-g) rather than in
            // its file.
            StartModule(panel,
                        MayBindLowPorts({ProgramPath(panel, progdir, Module::Dns),
                                         {"-4", "-f", "-n", "1", "-c", conf},
                                         build,
                                         LogFile(panel, driver + ".log"),
                                         ""}),
                        Join(panel, {build, "debug.sh"}),
                        std::vector<std::string>{"-4", "-g", "-n", "1", "-c", conf});
            break;
        }
        case Module::Memcached:
            LogStarting(panel, panel.Var("memcachedriver"));
            StartMemcached(panel);
            break;
        case Module::Cron:
            Start(panel, {ProgramPath(panel, progdir, Module::Cron),
                          {"-ns"},
                          BuildFolder(panel, progdir, Module::Cron),
                          "",
                          ""});
            break;
        case Module::PostgreSql:
            StartPostgres(panel);
            break;
        case Module::MySql:
            LogStarting(panel, panel.Var("mysql_driver"));
            StartMySql(panel);
            break;
        case Module::Redis: {
            const std::string& driver = panel.Var("redisdriver");
            LogStarting(panel, driver);
            const std::string build = BuildFolder(panel, progdir, Module::Redis);
            HandOverServerFiles(panel, WebUser(panel), {driver + ".log"}, driver);
            StartModule(panel,
                        {ProgramPath(panel, progdir, Module::Redis),
                         {Join(panel, {build, "redis.conf"})},
                         build,
                         LogFile(panel, driver + ".log"),
                         WebUser(panel)},
                        Join(panel, {build, "debug.sh"}));
            break;
        }
        case Module::MongoDb: {
            const std::string& driver = panel.Var("mongo_driver");
            const std::string build = BuildFolder(panel, progdir, Module::MongoDb);
            LogStarting(panel, driver);
            // Like the other databases it runs as the web user, in a data folder of that user's.
            HandOverServerFiles(panel, WebUser(panel), {driver + "_error.log"}, driver);
            StartModule(panel,
                        {ProgramPath(panel, progdir, Module::MongoDb),
                         {"--dbpath", Join(panel, {progdir, "userdata", driver}), "--config",
                          Join(panel, {build, "mongodb.conf"}), "--logappend", "--logpath",
                          LogFile(panel, driver + "_error.log")},
                         build,
                         "",
                         WebUser(panel)},
                        Join(panel, {build, "debug.sh"}));
            break;
        }
        case Module::Ftp: {
            panel.Log("  " + panel.Var("sv103"));
            const std::string folder = BuildFolder(panel, progdir, Module::Ftp);
            // The FTP server is ProFTPD: it stays in the foreground (-n), so the panel owns it,
            // and logs there, to the FTP log. It makes itself undumpable, which hides it from a
            // panel that is not root: then it is kept dumpable (it runs as that user, who owns it
            // anyway). Under a root panel it keeps its protection from the users its sessions run
            // as.
            StartModule(panel,
                        MayBindLowPorts({ProgramPath(panel, progdir, Module::Ftp),
                                         {"-n", "-c", FtpServerConfig(panel, progdir)},
                                         folder,
                                         LogFile(panel, "FileZilla Server.log"),
                                         "",
                                         !panel.IsAdmin}),
                        Join(panel, {folder, "debug.sh"}));
            break;
        }
        case Module::PhpCgi:
            if (HttpLayoutOf(panel.Var("httpdriver")) == HttpLayout::Nginx) {
                LogStarting(panel, panel.Var("phpdriver"));
            }
            StartPhpPool(panel);
            break;
        case Module::Nginx:
            // Behind Apache's line, which names the layout for both servers.
            if (!behindNginx) LogStarting(panel, panel.Var("httpdriver"));
            StartNginx(panel, behindNginx ? "debugn.sh" : "debug.sh");
            break;
        case Module::Apache:
            LogStarting(panel, panel.Var("httpdriver"));
            StartApache(panel, behindNginx ? "debuga.sh" : "debug.sh");
            break;
    }
}

void LaunchPoolProcess(Panel& panel, const PhpPoolProcess& process) {
    Start(panel, process.launch);
}

bool LaunchModules(Panel& panel) {
    const std::vector<std::string> missing = MissingPrograms(panel);
    for (const std::string& program : missing)
        panel.Log("  " + LanguageText(panel, "sv106") + " " + program + ": " +
                  Phrase(panel, "log_no_program", "no such program", {}));
    if (!missing.empty()) return false;
    const std::vector<Module> modules = LaunchedModules(panel);
    auto next = modules.begin();
    if (next != modules.end() && *next == Module::Dns) LaunchModule(panel, *next++);
    panel.Trace("  Сброс DNS кэша");
    ApplyDnsFlushRule(panel);
    bool handedOver = false;
    for (; next != modules.end(); ++next) {
        const bool web =
            *next == Module::PhpCgi || *next == Module::Nginx || *next == Module::Apache;
        if (web && !handedOver) {
            HandOverWritableFiles(panel);
            handedOver = true;
        }
        LaunchModule(panel, *next);
    }
    return true;
}

}  // namespace vantorel
