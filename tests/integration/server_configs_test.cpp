// The shipped templates, generated for a root folder whose path holds a blank (reached through
// the virtual drive), read by the real servers: each server's own validator or a real start.

#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "core/config/database_config.h"
#include "core/config/environment.h"
#include "core/config/php_config.h"
#include "core/config/tool_config.h"
#include "core/modules/module_table.h"
#include "support/assembled_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

// True when the file exists and the test process may execute it.
bool Installed(const std::string& program) {
    return access(program.c_str(), X_OK) == 0;
}

// Skips the calling test and names the package to install. The unbraced `if` makes each use a
// single statement ended by the caller's semicolon, and GTEST_SKIP returns from the test.
#define SKIP_UNLESS_INSTALLED(program, package) \
    if (!Installed(program))                    \
    GTEST_SKIP() << program << " is missing: install the package " << package

// Reads the first three fields of /proc/PID/stat. When the process has gone, the file is missing,
// the extraction fails and the result is false.
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    // A zombie has ended: only its parent has not collected it yet.
    return stat >> pidText >> name >> state && state != "Z";
}

// Stops a server by the pid in its pid file when a test ends early, and waits until it is gone
// so the temporary root folder can be removed.
struct PidFileGuard {
    std::string path;
    // Nothing is done when the pid file is missing or unreadable, or holds 0 or 1: kill with pid 0
    // would signal the whole process group, and pid 1 is init. When the signal cannot be sent, the
    // process is taken as gone; otherwise WaitFor polls until /proc shows it has ended. Each test
    // declares its guard before starting the server, so an ASSERT that returns early still stops
    // it.
    ~PidFileGuard() {
        std::ifstream in(path);
        long pid = 0;
        if (!(in >> pid) || pid <= 1) return;
        if (kill(static_cast<pid_t>(pid), SIGTERM) != 0) return;
        test::WaitFor(20, [&] { return !Running(static_cast<pid_t>(pid)); });
    }
};

// The test program's own environment, put back after a test has set the modules' one.
struct SavedEnvironment {
    std::vector<std::pair<std::string, std::string>> vars;
    // Copies environ, splitting each entry at its first '=' so values that hold '=' stay whole;
    // entries without '=' are left out.
    SavedEnvironment() {
        for (char** entry = environ; *entry; ++entry) {
            const std::string text(*entry);
            const std::size_t eq = text.find('=');
            if (eq != std::string::npos) vars.emplace_back(text.substr(0, eq), text.substr(eq + 1));
        }
    }
    ~SavedEnvironment() {
        // Clearing first also removes every variable added since the copy, not only the ones whose
        // values changed.
        clearenv();
        for (const auto& [name, value] : vars)
            setenv(name.c_str(), value.c_str(), 1);
    }
};

bool IsRoot() {
    return geteuid() == 0;
}
bool UserExists(const char* name) {
    return getpwnam(name) != nullptr;
}

// r.Path is used for files the test itself reads and writes, r.ProgPath for paths handed to the
// servers. The generated configs hold paths under progdir.
class ServerConfigsTest : public ::testing::Test {
  protected:
    Panel& panel() { return r.panel; }
    void Set(const std::string& key, const std::string& value) {
        r.panel.Settings.SetVar(key, value);
    }
    test::AssembledRoot r;
};

TEST_F(ServerConfigsTest, TheRootFolderIsSeenThroughTheVirtualDrive) {
    EXPECT_NE(r.RootDir().find(' '), std::string::npos);
    // The root folder's own path has a blank, while progdir, which the configs are built from, is
    // the drive folder under the temporary folder.
    EXPECT_EQ(panel().Settings.GetVar("progdir"), r.tmp.Path("drives/w"));
}

TEST_F(ServerConfigsTest, PhpLoadsEveryExtensionOfTheGeneratedIniWithoutAWarning) {
    std::string why;
    // UseBuild fills `why` when the build cannot be used, and the test skips with that text.
    if (!r.UseBuild("php", "php", "PHP-8.2", "phpdriver", &why)) GTEST_SKIP() << why;
    WritePhpConfig(panel());
    const std::string ini = r.ProgPath("modules/php/PHP-8.2/php.ini");
    const std::string cgi = r.ProgPath("modules/php/PHP-8.2/php-cgi");
    // The system's conf.d must not be read, as the launch arranges with PHP_INI_SCAN_DIR.
    setenv("PHP_INI_SCAN_DIR", "", 1);

    // -m lists the loaded modules one per line. Each name below is searched with a newline on both
    // sides, so "xml" cannot match inside "xmlreader", nor "PDO" inside another line.
    test::ProgramRun modules = r.Run(cgi, {"-c", ini, "-m"});
    EXPECT_EQ(modules.code, 0) << modules.output;
    // PHP reports an extension it cannot load with these words.
    EXPECT_EQ(modules.output.find("Warning"), std::string::npos) << modules.output;
    EXPECT_EQ(modules.output.find("Unable"), std::string::npos) << modules.output;
    // What WordPress, Laravel and Symfony ask for.
    for (const char* extension :
         {"bcmath",    "ctype",   "curl",      "dom",       "exif",      "fileinfo",
          "gd",        "iconv",   "intl",      "mbstring",  "memcached", "mysqli",
          "mysqlnd",   "openssl", "PDO",       "pdo_mysql", "pdo_pgsql", "pdo_sqlite",
          "pgsql",     "posix",   "redis",     "SimpleXML", "sodium",    "sqlite3",
          "tokenizer", "xml",     "xmlreader", "xmlwriter", "zip",       "Zend OPcache"}) {
        EXPECT_NE(modules.output.find("\n" + std::string(extension) + "\n"), std::string::npos)
            << extension << "\n"
            << modules.output;
    }

    // A script that prints `key=value` for each setting. -q keeps php-cgi from printing headers,
    // so the output is exactly those lines, each path expected under progdir.
    std::ofstream(r.Path("userdata/temp/ini.php"))
        << "<?php\nforeach (['extension_dir', 'mysqli.default_socket', 'pdo_mysql.default_socket',"
           " 'error_log', 'session.save_path', 'upload_tmp_dir', 'opcache.enable',"
           " 'opcache.validate_timestamps'] as $k) echo $k, '=', "
           "ini_get($k), \"\\n\";\n";
    test::ProgramRun values = r.Run(cgi, {"-q", "-c", ini, r.ProgPath("userdata/temp/ini.php")});
    ASSERT_EQ(values.code, 0) << values.output;
    const std::string progdir = panel().Settings.GetVar("progdir");
    EXPECT_EQ(values.output,
              "extension_dir=" + progdir + "/modules/php/PHP-8.2/ext\n" + "mysqli.default_socket=" +
                  progdir + "/userdata/temp/mysql.sock\n" + "pdo_mysql.default_socket=" + progdir +
                  "/userdata/temp/mysql.sock\n" + "error_log=" + progdir +
                  "/userdata/logs/PHP-8.2_error.log\n" + "session.save_path=" + progdir +
                  "/userdata/temp\n" + "upload_tmp_dir=" + progdir + "/userdata/temp\n" +
                  "opcache.enable=1\nopcache.validate_timestamps=1\n");
}

TEST_F(ServerConfigsTest, MariaDbReadsItsIniAndRunsWithIt) {
    std::string why;
    if (!r.UseBuild("mariadb", "database", "MariaDB-10.11", "mysql_driver", &why)) {
        GTEST_SKIP() << why;
    }
    const int port = test::FreePort();
    // The port is set before WriteDatabaseConfig so my.ini carries it; a free port keeps this
    // server from clashing with one already running.
    Set("mysqlport", std::to_string(port));
    WriteDatabaseConfig(panel());
    const std::string build = r.ProgPath("modules/database/MariaDB-10.11");
    const std::string ini = build + "/my.ini";
    std::vector<std::string> asRoot;
    // mysqld refuses to run as root unless given --user=root, so a root run adds it here and to
    // each start below.
    if (IsRoot()) asRoot = {"--user=root"};

    std::vector<std::string> args = {"--defaults-file=" + ini};
    args.insert(args.end(), asRoot.begin(), asRoot.end());
    // --help --verbose prints the options with the values read from my.ini and exits without
    // starting the server.
    args.insert(args.end(), {"--help", "--verbose"});
    test::ProgramRun help = r.Run(build + "/bin/mysqld", args);
    ASSERT_EQ(help.code, 0) << help.output;
    // The option table that --verbose prints: a name, blanks, the value.
    std::map<std::string, std::string> options;
    std::istringstream lines(help.output);
    for (std::string line; std::getline(lines, line);) {
        // The name ends at the first blank and the value starts at the next non-blank: "port
        // 3307" gives options["port"] = "3307". Lines with no blank, or nothing after it, are
        // skipped, and a later line with the same first word replaces an earlier one.
        std::size_t gap = line.find(' ');
        std::size_t value = line.find_first_not_of(' ', gap);
        if (gap != std::string::npos && value != std::string::npos) {
            options[line.substr(0, gap)] = line.substr(value);
        }
    }
    const std::string progdir = panel().Settings.GetVar("progdir");
    const std::pair<std::string, std::string> expected[] = {
        {"port", std::to_string(port)},
        {"bind-address", "127.0.0.1"},
        {"socket", progdir + "/userdata/temp/mysql.sock"},
        {"datadir", progdir + "/userdata/MariaDB-10.11/"},
        {"basedir", build},
        {"plugin-dir", build + "/lib/mysql/plugin/"},
        {"lc-messages-dir", build + "/share/mysql"},
        {"character-sets-dir", build + "/share/mysql/charsets/"},
        {"log-error", progdir + "/userdata/logs/MariaDB-10.11_error.log"},
        {"pid-file", progdir + "/userdata/temp/mysql.pid"},
        {"tmpdir", progdir + "/userdata/temp"},
        {"general-log", "FALSE"},  // the shipped profile keeps the query log off
        {"collation-server", "utf8mb4_general_ci"},
    };
    // operator[] adds an empty value for a name the table lacks, so a missing option fails as a
    // mismatch reported with that name.
    for (const auto& [name, value] : expected)
        EXPECT_EQ(options[name], value) << name;

    // A real start: the data folder made as the launch will make it, then the server, reached
    // by the client through the [client] section and by PHP through php.ini's socket.
    std::vector<std::string> install = {"MYSQLD_BOOTSTRAP=" + build + "/bin/mysqld",
                                        build + "/bin/mariadb-install-db",
                                        "--defaults-file=" + ini,
                                        "--basedir=" + build,
                                        "--datadir=" + progdir + "/userdata/MariaDB-10.11",
                                        "--auth-root-authentication-method=normal",
                                        "--skip-test-db"};
    if (IsRoot()) install.push_back("--user=root");
    // Run through env, which sets MYSQLD_BOOTSTRAP for the install program only and then runs it
    // with the remaining arguments.
    test::ProgramRun installed = r.Run("/usr/bin/env", install);
    ASSERT_EQ(installed.code, 0) << installed.output;
    // The same file as my.ini's pid-file, reached by the root-folder path.
    PidFileGuard guard{r.Path("userdata/temp/mysql.pid")};
    // The trailing & makes sh return at once with status 0 while mysqld keeps running, so
    // readiness is judged by the socket file appearing.
    std::string start = "'" + build + "/bin/mysqld' --defaults-file='" + ini + "' " +
                        (IsRoot() ? "--user=root " : "") + "--console &";
    ASSERT_EQ(r.Run("/bin/sh", {"-c", start}).code, 0);
    ASSERT_TRUE(test::WaitFor(20, [&] { return fs::exists(r.Path("userdata/temp/mysql.sock")); }))
        << r.Read("userdata/logs/MariaDB-10.11_error.log");

    // A skip here comes after the start, and the guard still stops the server.
    SKIP_UNLESS_INSTALLED("/usr/bin/mariadb", "mariadb-client");
    test::ProgramRun socket =
        r.Run("/usr/bin/mariadb", {"--defaults-file=" + ini, "-uroot", "-N", "-e", "select 6*7"});
    EXPECT_EQ(socket.code, 0) << socket.output;
    EXPECT_EQ(socket.output, "42\n");
    test::ProgramRun tcp =
        r.Run("/usr/bin/mariadb", {"--defaults-file=" + ini, "-uroot", "-N", "--protocol=TCP",
                                   "-h127.0.0.1", "-e", "select @@port"});
    EXPECT_EQ(tcp.output, std::to_string(port) + "\n");

    {
        // A developer's console: the build's clients on PATH find the stack's server unasked.
        SavedEnvironment saved;
        // SetModuleEnvironment changes this process's environment so the bare client names below
        // resolve to the build's programs; SavedEnvironment puts the old environment back when the
        // block ends. The output of the dump and the --version call goes to /dev/null, so only the
        // two query results and the ping answer are compared.
        SetModuleEnvironment(panel());
        test::ProgramRun console =
            r.Run("/bin/sh", {"-c",
                              "mariadb -uroot -N -e 'select 1' && mysql -uroot -N -e "
                              "'select @@port' && mariadb-dump -uroot mysql db >/dev/null && "
                              "mysqldump --version >/dev/null && mysqladmin -uroot ping"});
        EXPECT_EQ(console.output, "1\n" + std::to_string(port) + "\nmysqld is alive\n");
    }

    // PHP is checked only when its build is available; otherwise this part is passed over without
    // a skip.
    if (r.UseBuild("php", "php", "PHP-8.2", "phpdriver", &why)) {
        WritePhpConfig(panel());
        setenv("PHP_INI_SCAN_DIR", "", 1);
        // With host 'localhost', both mysqli and PDO connect through the Unix socket whose path
        // php.ini supplies.
        std::ofstream(r.Path("userdata/temp/db.php"))
            << "<?php\n$m = new mysqli('localhost', 'root', '');\necho $m->query('select 1+1')"
               "->fetch_row()[0], \"\\n\";\n$p = new PDO('mysql:host=localhost', 'root', '');\n"
               "echo $p->query('select 2+2')->fetchColumn(), \"\\n\";\n";
        test::ProgramRun php = r.Run(r.ProgPath("modules/php/PHP-8.2/php-cgi"),
                                     {"-q", "-c", r.ProgPath("modules/php/PHP-8.2/php.ini"),
                                      r.ProgPath("userdata/temp/db.php")});
        EXPECT_EQ(php.output, "2\n4\n");
    }
}

TEST_F(ServerConfigsTest, PostgresReadsItsConfigAndRunsWithIt) {
    std::string why;
    if (!r.UseBuild("postgresql", "database", "PostgreSQL-15", "pg_driver", &why)) {
        GTEST_SKIP() << why;
    }
    // PostgreSQL refuses root: its programs run as `postgres`, owning the data folder.
    const std::string user = IsRoot() ? "postgres" : "";
    if (IsRoot() && !UserExists("postgres")) GTEST_SKIP() << "no user postgres";
    const int port = test::FreePort();
    Set("postgresqlport", std::to_string(port));
    const std::string data = r.Path("userdata/PostgreSQL-15");
    fs::create_directories(data);
    // owner_all gives mode 0700; PostgreSQL will not use a data folder that others can read.
    fs::permissions(data, fs::perms::owner_all);
    const std::string log = r.Path("userdata/logs/PostgreSQL-15_error.log");
    // The log is created empty so it can be given to postgres before the server writes to it.
    // `postgres:` gives the folder and the log to that user and its login group.
    std::ofstream(log).close();
    if (IsRoot()) {
        ASSERT_EQ(r.Run("/bin/chown", {"postgres:", data, log}).code, 0);
    }
    const std::string bin = r.ProgPath("modules/database/PostgreSQL-15/bin");
    // data and progData name the same folder: the first for the test's own file work, the second
    // for the programs.
    const std::string progData = r.ProgPath("userdata/PostgreSQL-15");
    test::ProgramRun initdb =
        r.Run(bin + "/initdb",
              {"-U", "postgres", "--auth-local=peer", "--auth-host=scram-sha-256", "-D", progData,
               "--encoding=UTF8", "--locale=C.UTF-8"},
              user);
    ASSERT_EQ(initdb.code, 0) << initdb.output;

    // Runs after initdb, since it writes pg_hba.conf inside the data folder that initdb made; the
    // check finds a commented-out host line there.
    WriteDatabaseConfig(panel());
    EXPECT_NE(r.Read("userdata/PostgreSQL-15/pg_hba.conf").find("\n#host    all"),
              std::string::npos);
    // postgres -C prints one setting's value as the config sets it and exits without starting.
    test::ProgramRun shown = r.Run(bin + "/postgres", {"-C", "port", "-D", progData}, user);
    ASSERT_EQ(shown.code, 0) << shown.output;
    EXPECT_EQ(shown.output, std::to_string(port) + "\n");
    shown = r.Run(bin + "/postgres", {"-C", "unix_socket_directories", "-D", progData}, user);
    // The socket folder is the data folder itself, which is why the socket login below passes
    // progData as the host.
    EXPECT_EQ(shown.output, progData + "\n");

    // A real start proves pg_hba.conf too, which only the running server reads.
    PidFileGuard guard{data + "/postmaster.pid"};
    // -w waits until the server accepts connections, for at most 30 seconds, and -s keeps pg_ctl
    // quiet.
    test::ProgramRun started =
        r.Run(bin + "/pg_ctl", {"start", "-w", "-t", "30", "-D", progData, "-s"}, user);
    ASSERT_EQ(started.code, 0) << started.output << r.Read("userdata/logs/PostgreSQL-15_error.log");
    SKIP_UNLESS_INSTALLED("/usr/bin/psql", "postgresql-client");
    // Over TCP every login needs its password; through the socket the panel's own user (that of
    // its console and its clients) is the superuser without one (pg_ident.conf's map).
    test::ProgramRun tcp =
        r.Run("/usr/bin/psql", {"-w", "-h", "127.0.0.1", "-p", std::to_string(port), "-U",
                                "postgres", "-tAc", "select 6*7"});
    // -w never prompts, so the TCP login without a password fails at once with this message.
    EXPECT_NE(tcp.code, 0) << tcp.output;
    EXPECT_NE(tcp.output.find("no password supplied"), std::string::npos) << tcp.output;
    // A folder path as host makes psql use the Unix socket in that folder.
    test::ProgramRun socket = r.Run("/usr/bin/psql", {"-h", progData, "-p", std::to_string(port),
                                                      "-U", "postgres", "-tAc", "select 1"});
    EXPECT_EQ(socket.output, "1\n");
    {
        // A developer's console: the build's clients on PATH find the stack's server unasked.
        SavedEnvironment saved;
        SetModuleEnvironment(panel());
        // Each step runs only if the previous one succeeded, so "restored" shows that pg_restore
        // could read the dump back.
        test::ProgramRun console =
            r.Run("/bin/sh", {"-c",
                              "psql -tAc 'select 1' && pg_dump -Fc postgres > \"$TMP/pg.dump\" && "
                              "pg_restore -l \"$TMP/pg.dump\" >/dev/null && echo restored"});
        EXPECT_EQ(console.output, "1\nrestored\n");
    }
    // Stopping removes postmaster.pid, so the guard later finds no pid file and does nothing.
    EXPECT_EQ(r.Run(bin + "/pg_ctl", {"stop", "-w", "-D", progData, "-s", "-m", "fast"}, user).code,
              0);
    // The log must show a start, which shows the server writes to the configured log file.
    EXPECT_NE(r.Read("userdata/logs/PostgreSQL-15_error.log").find("ready to accept connections"),
              std::string::npos);
}

TEST_F(ServerConfigsTest, BindAcceptsTheServerFileAndEveryZone) {
    SKIP_UNLESS_INSTALLED("/usr/bin/named-checkconf", "bind9-utils");
    SKIP_UNLESS_INSTALLED("/usr/bin/named-checkzone", "bind9-utils");
    fs::create_directories(r.Path("modules/dns/Bind-9.18"));
    // dns_log set to "1" turns on the query logging checked at the end.
    Set("dnsdriver", "Bind-9.18");
    Set("dns_log", "1");
    r.clock.now = std::chrono::system_clock::now();  // the zone serial is made from it
    // With ip set to "*", the generated config must listen on any address, as checked at the end.
    Set("ip", "*");
    // Tricky names: a group, a group whose host has its own zone template, dotless hosts,
    // an IDN host, aliases (plain, dotless, wildcard, naming a group) and localhost.
    struct Host {
        const char* name;
        const char* group;
    } hosts[] = {{"a.shop.test", "shop.test"}, {"b.shop.test", "shop.test"},
                 {"site.test", "site.test"},   {"xn--80aswg.test", "xn--80aswg.test"},
                 {"own.test", "own.test"},     {"dotless", "dotless"},
                 {"localhost", "localhost"}};
    for (const Host& host : hosts) {
        fs::create_directories(r.Path(std::string("domains/") + host.name));
        panel().SiteFolders.SetVar(host.name, r.Path(std::string("domains/") + host.name));
        panel().SitePaths.SetVar(host.name, r.ProgPath(std::string("domains/") + host.name));
        const std::string& group = host.group;
        // A group gathers its hosts joined by ';': shop.test ends as "a.shop.test;b.shop.test".
        panel().DomainGroups.SetVar(group,
                                    panel().DomainGroups.IsSet(group)
                                        ? panel().DomainGroups.GetVar(group) + ";" + host.name
                                        : host.name);
        panel().MenuDomains.push_back(host.name);
    }
    // own.test gets a zone template in its site folder; WriteDnsConfig fills its %...%
    // placeholders, and named-checkzone must accept the result.
    std::ofstream(r.Path("domains/own.test/Bind-9.18_zone.conf"))
        << "$TTL %ttl%\n@ IN SOA ns.%domain%. admin.%domain%. ( %serial% 1h 15m 1d %ttl% )\n"
           "@ IN NS ns.%domain%.\nns IN A %ip%\n@ IN A %ip%\nwww IN CNAME @\n";
    for (auto [alias, target] : {std::pair{"shop.site.test", "site.test"},
                                 {"*.site.test", "site.test"},
                                 {"intranet", "dotless"},
                                 {"shop.test", "a.shop.test"}}) {
        panel().AliasTargets.SetVar(alias, target);
    }

    WriteDnsConfig(panel());
    const std::string main = r.ProgPath("userdata/Bind-9.18/dns.conf");
    // -z also loads every zone the config names, so the zone files are checked here too.
    test::ProgramRun conf = r.Run("/usr/bin/named-checkconf", {"-z", main});
    EXPECT_EQ(conf.code, 0) << conf.output << r.Read("userdata/Bind-9.18/dns.conf");

    std::vector<std::string> zones;
    for (const auto& entry : fs::directory_iterator(r.Path("userdata/Bind-9.18/zones"))) {
        std::string file = entry.path().filename().string();
        // Strips "_zone.conf" to leave the zone name.
        zones.push_back(file.substr(0, file.size() - std::string("_zone.conf").size()));
    }
    std::sort(zones.begin(), zones.end());
    // The dotless host and the dotless alias each get a .localdomain twin. a.shop.test,
    // b.shop.test, localhost and the wildcard alias get no zone of their own.
    EXPECT_EQ(zones, (std::vector<std::string>{"dotless", "dotless.localdomain", "intranet",
                                               "intranet.localdomain", "own.test", "shop.site.test",
                                               "shop.test", "site.test", "xn--80aswg.test"}));
    for (const std::string& zone : zones) {
        test::ProgramRun check =
            r.Run("/usr/bin/named-checkzone",
                  {zone, r.ProgPath("userdata/Bind-9.18/zones/" + zone + "_zone.conf")});
        EXPECT_EQ(check.code, 0) << zone << "\n" << check.output;
    }
    const std::string dns = r.Read("userdata/Bind-9.18/dns.conf");
    EXPECT_NE(dns.find("listen-on port 53 { any; };"), std::string::npos);
    EXPECT_NE(dns.find("category queries { log; };"), std::string::npos);
}

TEST_F(ServerConfigsTest, RedisRunsWithItsConfig) {
    std::string why;
    if (!r.UseBuild("redis", "redis", "Redis-7.0", "redisdriver", &why)) GTEST_SKIP() << why;
    SKIP_UNLESS_INSTALLED("/usr/bin/redis-cli", "redis-tools");
    const int port = test::FreePort();
    Set("redisport", std::to_string(port));
    WriteRedisConfig(panel());
    PidFileGuard guard{r.Path("userdata/temp/redis.pid")};
    const std::string server = r.ProgPath("modules/redis/Redis-7.0/redis-server");
    const std::string conf = r.ProgPath("modules/redis/Redis-7.0/redis.conf");
    // The trailing & leaves redis-server running after sh returns; readiness is judged by ping
    // answering PONG.
    ASSERT_EQ(r.Run("/bin/sh", {"-c", "'" + server + "' '" + conf + "' &"}).code, 0);
    const std::string cli = "/usr/bin/redis-cli";
    ASSERT_TRUE(test::WaitFor(10, [&] {
        return r.Run(cli, {"-p", std::to_string(port), "ping"}).output == "PONG\n";
    })) << r.Read("userdata/logs/Redis-7.0.log");
    EXPECT_EQ(r.Run(cli, {"-p", std::to_string(port), "config", "get", "dir"}).output,
              "dir\n" + fs::canonical(r.ProgPath("userdata/Redis-7.0")).string() + "\n");
    // nosave stops the server without writing its data to disk; the wait then confirms that ping
    // no longer answers.
    r.Run(cli, {"-p", std::to_string(port), "shutdown", "nosave"});
    EXPECT_TRUE(test::WaitFor(10, [&] {
        return r.Run(cli, {"-p", std::to_string(port), "ping"}).output != "PONG\n";
    }));
    EXPECT_NE(r.Read("userdata/logs/Redis-7.0.log").find("Ready to accept connections"),
              std::string::npos);
}

TEST_F(ServerConfigsTest, WebToolFilesAreValidPhp) {
    SKIP_UNLESS_INSTALLED("/usr/bin/php", "php-cli");
    const std::string tools = "modules/system/html/vantorel/";
    for (const char* marker :
         {"phppgadmin/dbexport.php", "phpredisadmin/index.php", "phpmyadmin/db_create.php",
          "rockmongo/index.php", "pmcadmin/index.php"}) {
        fs::create_directories(fs::path(r.Path(tools + marker)).parent_path());
        std::ofstream(r.Path(tools + marker)).close();
    }
    // Chooses a build for each server the tools connect to.
    for (auto [key, value] : {std::pair{"mysql_driver", "MariaDB-10.11"},
                              {"pg_driver", "PostgreSQL-15"},
                              {"redisdriver", "Redis-7.0"},
                              {"mongo_driver", "MongoDB-7"},
                              {"memcachedriver", "Memcached-1.6"}}) {
        Set(key, value);
    }
    fs::create_directories(r.Path("modules/memcached/Memcached-1.6"));
    std::ofstream(r.Path("modules/memcached/Memcached-1.6/memcached")).close();
    WriteWebToolConfigs(panel());
    for (const char* file :
         {"phppgadmin/conf/config.inc.php", "phpredisadmin/includes/config.inc.php",
          "phpmyadmin/config.inc.php", "rockmongo/config.php", "pmcadmin/Config/Memcache.php"}) {
        ASSERT_TRUE(fs::exists(r.Path(tools + file))) << file;
        // -n reads no php.ini, and -l only checks the syntax.
        test::ProgramRun lint = r.Run("/usr/bin/php", {"-n", "-l", r.ProgPath(tools + file)});
        EXPECT_EQ(lint.code, 0) << file << "\n" << lint.output;
    }
    // The config file must return an array whose first key under servers/Default is host:port; -r
    // runs the code with the file as $argv[1].
    test::ProgramRun memcache = r.Run(
        "/usr/bin/php", {"-n", "-r", "$c = require $argv[1]; echo key($c['servers']['Default']);",
                         r.ProgPath(tools + "pmcadmin/Config/Memcache.php")});
    EXPECT_EQ(memcache.output, "127.0.0.1:11211");
}

}  // namespace
}  // namespace vantorel
