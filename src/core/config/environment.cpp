#include "core/config/environment.h"

#include "base/file_io.h"
#include "core/config/config_text.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/site_php.h"

namespace vantorel {

namespace {

// The hooks are shell scripts run by the system shell. Kept here until the platform layer names
// its script kind (`.tpl.bat` and the shell's "open" on Windows).
constexpr const char* kHookSuffix = ".sh";
constexpr const char* kHookShell = "/bin/sh";

bool Uses(const Panel& panel, const char* driverKey) {
    return panel.Var(driverKey) != "none";
}

// A path with a drive letter ("w:", "d:\web"): the Windows home variables apply only to such.
bool HasDriveLetter(const std::string& path) {
    return path.size() >= 2 && path[1] == ':';
}

// The database clients of the builds (on PATH) reach the stack's own servers from a console
// without options: MariaDB's read my.cnf in MYSQL_HOME after the system's files, which name the
// system server's socket; the build's my.cnf is its generated my.ini. PostgreSQL's take the
// socket in the data folder too, where the superuser needs no password for the server's user
// (the panel's, whose console this is). redis-cli has
// no variables of its own: the build's redis-cli is a small script that reads REDIS_HOST and
// REDIS_PORT.
void SetDatabaseClientEnvironment(Panel& panel) {
    if (Uses(panel, "mysql_driver")) {
        SetEnvValue(panel, "MYSQL_HOME",
                    ProgPath(panel, "modules/database/" + panel.Var("mysql_driver")));
    }
    if (Uses(panel, "pg_driver")) {
        SetEnvValue(panel, "PGHOST", ProgPath(panel, "userdata/" + panel.Var("pg_driver")));
        SetEnvValue(panel, "PGPORT", panel.Var("postgresqlport"));
        SetEnvValue(panel, "PGUSER", "postgres");
    }
    if (Uses(panel, "redisdriver")) {
        SetEnvValue(panel, "REDIS_HOST", ConnectAddress(panel));
        SetEnvValue(panel, "REDIS_PORT", panel.Var("redisport"));
    }
}

}  // namespace

std::string ModulePath(const Panel& panel) {
    const PlatformConstants& os = panel.Os.Constants();
    const std::string list(1, os.pathListSeparator);
    auto prog = [&](const std::string& relative) { return ProgPath(panel, relative); };
    const std::string php = "modules/php/" + panel.Var("phpdriver");
    std::string path = prog(php + "/ext") + list + prog(php + "/pear") + list +
                       prog(php + "/pear/bin") + list + prog(php) + list;
    auto add = [&](const std::string& relative) { path += prog(relative) + list; };
    if (FolderExists(panel.Path("modules/imagemagick"))) add("modules/imagemagick");
    if (FolderExists(panel.Path("modules/wget/bin"))) add("modules/wget/bin");
    if (FolderExists(panel.Path("modules/git"))) {
        for (const char* folder : {"", "/bin", "/mingw/bin", "/cmd"}) {
            add(std::string("modules/git") + folder);
        }
    }
    if (Uses(panel, "mysql_driver")) add("modules/database/" + panel.Var("mysql_driver") + "/bin");
    if (Uses(panel, "pg_driver")) {
        add("modules/database/" + panel.Var("pg_driver") + "/bin");
        add("modules/database/" + panel.Var("pg_driver") + "/lib");
    }
    if (Uses(panel, "mongo_driver")) add("modules/database/" + panel.Var("mongo_driver"));
    if (Uses(panel, "dnsdriver")) add("modules/dns/" + panel.Var("dnsdriver"));
    if (Uses(panel, "memcachedriver")) add("modules/memcached/" + panel.Var("memcachedriver"));
    if (Uses(panel, "redisdriver")) add("modules/redis/" + panel.Var("redisdriver"));
    const std::string http = "modules/http/" + panel.Var("httpdriver");
    path += list + prog(http + "/bin") + list + prog(http) + list + panel.Var("path");

    const long long crpath = IntSetting(panel, "crpath");
    const std::string extra = panel.Path("userdata/config/path.txt");
    if ((crpath == 2 || crpath == 3) && FileExists(extra)) {
        for (const std::string& line : ReadTrimmedLines(extra)) {
            if (!line.empty()) path += list + SubstitutePlaceholders(panel, line, "", false);
        }
    }
    if (crpath == 1 || crpath == 3) path += list + panel.SystemPath;
    return ReplaceAll(path, list + list, list);
}

void SetModuleEnvironment(Panel& panel) {
    const PlatformConstants& os = panel.Os.Constants();
    const std::string sep(1, os.pathSeparator);
    // Apache runs the profile's PHP itself; the pools of the sites' own builds still need these.
    if (!ContainsNoCase(panel.Var("httpdriver"), "Apache") || !SitePhpBuilds(panel).empty()) {
        SetEnvValue(panel, "PHP_FCGI_MAX_REQUESTS", panel.Var("maxrequests"));
        SetEnvValue(panel, "PHP_FCGI_CHILDREN", std::to_string(kPhpChildrenPerPort));
    }
    panel.Trace("  Формирование PATH");
    SetEnvValue(panel, "PATH", ModulePath(panel));

    const std::string p = ProgPath(panel, "modules/php/" + panel.Var("phpdriver"));
    const std::string phpProgram = p + sep + "php" + os.exeSuffix;
    const std::string temp = ProgPath(panel, "userdata/temp");
    SetEnvValue(panel, "PHPRC", p);
    SetEnvValue(panel, "PHP_BIN", phpProgram);
    SetEnvValue(panel, "PHP_DIR", p + sep);
    SetEnvValue(panel, "PHPBIN", phpProgram);
    SetEnvValue(panel, "PHPDIR", p + sep);
    SetEnvValue(panel, "PHP_BINARY", phpProgram);
    SetEnvValue(panel, "PHP_BINDIR", p + sep);
    SetEnvValue(panel, "PHP_INI", p + sep + "php.ini");
    SetEnvValue(panel, "TMP", temp);
    // Empty on purpose, so SetEnvValue cannot be used: PHP then reads no conf.d folder of the
    // system beside the generated php.ini.
    panel.Os.SetEnv("PHP_INI_SCAN_DIR", "");

    if (FolderExists(panel.Path("modules/imagemagick"))) {
        const std::string magick = ProgPath(panel, "modules/imagemagick");
        SetEnvValue(panel, "MAGICK_HOME", magick);
        SetEnvValue(panel, "MAGICK_CODER_MODULE_PATH", magick + sep + "modules" + sep + "coders");
        SetEnvValue(panel, "MAGICK_CODER_FILTER_PATH", magick + sep + "modules" + sep + "filters");
        SetEnvValue(panel, "MAGICK_CONFIGURE_PATH", magick);
        SetEnvValue(panel, "MAGICK_TEMPORARY_PATH", temp);
    }

    const std::string& progdir = panel.Var("progdir");
    if (HasDriveLetter(progdir)) {
        SetEnvValue(panel, "HOMEDRIVE", progdir.substr(0, 1) + ":");
        SetEnvValue(panel, "HOMEPATH", progdir.size() < 3 ? sep : progdir.substr(2));
        SetEnvValue(panel, "HOME", progdir.size() < 3 ? progdir + sep : progdir);
    } else {
        SetEnvValue(panel, "HOME", progdir);
    }

    if (FolderExists(panel.Path("modules/git"))) {
        SetEnvValue(panel, "PLINK_PROTOCOL", "ssh");
        SetEnvValue(panel, "TERM", "msys");
    }
    const std::string openssl =
        ProgPath(panel, "modules/http/" + panel.Var("httpdriver") + "/conf/openssl.cnf");
    if (FileExists(openssl)) SetEnvValue(panel, "OPENSSL_CONF", openssl);

    SetDatabaseClientEnvironment(panel);

    const std::string pear = p + sep + "PEAR";
    SetEnvValue(panel, "PHP_PEAR_SYSCONF_DIR", pear);
    SetEnvValue(panel, "PHP_PEAR_INSTALL_DIR", pear + sep + "pear");
    SetEnvValue(panel, "PHP_PEAR_DOC_DIR", pear + sep + "docs");
    SetEnvValue(panel, "PHP_PEAR_BIN_DIR", pear);
    SetEnvValue(panel, "PHP_PEAR_DATA_DIR", pear + sep + "data");
    SetEnvValue(panel, "PHP_PEAR_PHP_BIN", phpProgram);
    SetEnvValue(panel, "PHP_PEAR_TEST_DIR", pear + sep + "tests");
}

std::optional<int> RunBatchHook(Panel& panel, const std::string& name, const std::string& address) {
    const std::string source = panel.Path("userdata/" + name + ".tpl" + kHookSuffix);
    if (!FileExists(source)) return std::nullopt;
    const std::string script = panel.Path("userdata/" + name + kHookSuffix);
    GenerateFile(panel, source, script, address, false);
    // In debug mode the user watches the hook in a terminal window, as the modules' consoles.
    if (BoolSetting(panel, "debugmode")) {
        if (std::optional<int> code = panel.Os.RunInConsole(script, panel.RootDir)) return code;
    }
    LaunchOptions launch;
    launch.program = kHookShell;
    launch.args = {script};
    launch.workDir = panel.RootDir;
    return panel.Os.RunAndWait(launch);
}

void PrepareModuleEnvironment(Panel& panel) {
    SetModuleEnvironment(panel);
    panel.Trace("  Выполнение pre start bat");
    RunBatchHook(panel, "pre_start", BindAddress(panel));
}

}  // namespace vantorel
