// The panel starting and stopping real servers on a temporary root folder, reached by name
// through the hosts file, as a user would use it: through vantorelctl.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/modules/module_table.h"
#include "core/settings/ini_file.h"
#include "core/settings/text.h"
#include "e2e/ctl_root.h"
#include "support/assembled_root.h"
#include "support/run_command.h"
#include "support/test_root.h"

namespace fs = std::filesystem;

namespace vantorel {
namespace {

using test::CommandResult;
using test::RunCommand;

// Processes whose program's path starts with `prefix`.
std::vector<std::string> ProcessesUnder(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(prefix, 0) == 0) found.push_back(exe.string());
    }
    return found;
}

// Processes whose program lies under the root folder's modules/.
std::vector<std::string> ModuleProcesses(const std::string& root) {
    return ProcessesUnder(root + "/modules/");
}

// Processes of the program named `name` under the root folder's modules/ (a server's workers
// too).
std::vector<int> ModulePids(const std::string& root, const std::string& name) {
    std::vector<int> found;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
        if (!ec && exe.string().rfind(root + "/modules/", 0) == 0 && exe.filename() == name) {
            found.push_back(std::stoi(entry.path().filename().string()));
        }
    }
    return found;
}

class StackTest : public ::testing::Test {
  protected:
    void SetUp() override {
        test::AssembleCtlRoot(root);
        userHosts = test::ReadFile("/etc/hosts");
    }

    void TearDown() override {
        Ctl("stop");
        EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts)
            << "the hosts file is not as the user left it";
    }

    void Set(const std::string& section, const std::string& key, const std::string& value) {
        test::SetProfileValue(root, section, key, value);
    }

    // MariaDB, PostgreSQL, Redis and Memcached, as the demo site checks them.
    void UseEveryDatabase() {
        Set("main", "mysql_driver", "MariaDB-10.11");
        Set("main", "pg_driver", "PostgreSQL-15");
        Set("main", "redisdriver", "Redis-7.0");
        Set("main", "memcachedriver", "Memcached-1.6");
    }

    // MariaDB and PostgreSQL, reached by address only: the hosts file stays as it is.
    void UseBothSqlServersByAddress() {
        Set("main", "selfhosts", "1");
        Set("main", "mysql_driver", "MariaDB-10.11");
        Set("main", "pg_driver", "PostgreSQL-15");
    }

    CommandResult Ctl(const std::string& command) {
        return RunCommand(root.Path("vantorelctl") + " " + command);
    }

    std::string Log() { return test::ReadFile(root.Path("userdata/logs/main.log")); }

    // What `vantorelctl db password` prints on its standard output.
    std::string DbPassword() {
        return Trim(RunCommand("(" + root.Path("vantorelctl") + " db password 2>/dev/null)").out);
    }

    // From a working folder anyone may enter: the test's own may be closed to these users.
    static constexpr const char* kAsNobody =
        "cd / && setpriv --reuid=nobody --regid=nogroup --clear-groups ";

    // The system user the servers run as: a panel started as root leaves root for the root
    // folder's owner, www-data for a folder of root's (as the test's is); and the command prefix
    // that runs a program as that user.
    static std::string ServersUser() {
        return geteuid() == 0 ? "www-data" : getpwuid(getuid())->pw_name;
    }
    static std::string AsServersUser() {
        return geteuid() == 0 ? "cd / && setpriv --reuid=www-data --regid=www-data --clear-groups "
                              : "";
    }

    // The stack's MariaDB client run by `as` (a command prefix) with `options`, printing the
    // answer to `sql` without column names.
    CommandResult MariaDb(const std::string& as, const std::string& options,
                          const std::string& sql) {
        return RunCommand(as + root.Path("modules/database/MariaDB-10.11/bin/mariadb") + " " +
                          options + " -N -e \"" + sql + "\"");
    }
    static std::string OverTcp(const std::string& user, const std::string& password) {
        return "--no-defaults -h 127.0.0.1 -P 3306 -u " + user +
               (password.empty() ? "" : " --password=" + password);
    }

    // The stack's psql run by `as`, connected by `connection` (a libpq connection string).
    CommandResult Psql(const std::string& as, const std::string& connection,
                       const std::string& password = "") {
        return RunCommand(as + "env PGPASSWORD=" + password + " " +
                          root.Path("modules/database/PostgreSQL-15/bin/psql") + " -X -w -tA '" +
                          connection + "' -c 'SELECT current_user'");
    }

    // Any user of the machine gets the superusers over TCP only with the root folder's
    // password; the servers' own user gets them through the sockets without one.
    void ExpectSuperusersNeedThePassword() {
        const std::string password = DbPassword();
        ASSERT_TRUE(std::regex_match(password, std::regex("[0-9a-f]{32}"))) << password;
        EXPECT_EQ(test::ReadFile(root.Path("userdata/database.secret")), password + "\n");
        EXPECT_EQ(fs::status(root.Path("userdata/database.secret")).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        for (const std::string& tried : {std::string(), std::string("wrong")}) {
            CommandResult refused = MariaDb(kAsNobody, OverTcp("root", tried), "SELECT 1");
            EXPECT_NE(refused.status, 0) << refused.out;
            EXPECT_NE(refused.out.find("Access denied"), std::string::npos) << refused.out;
            refused =
                Psql(kAsNobody, "host=127.0.0.1 port=5432 user=postgres dbname=postgres", tried);
            EXPECT_NE(refused.status, 0) << refused.out;
        }
        EXPECT_EQ(MariaDb(kAsNobody, OverTcp("root", password), "SELECT CURRENT_USER()").out,
                  "root@127.0.0.1\n");
        EXPECT_EQ(
            Psql(kAsNobody, "host=127.0.0.1 port=5432 user=postgres dbname=postgres", password).out,
            "postgres\n");
        const std::string owner = ServersUser();
        EXPECT_EQ(MariaDb(AsServersUser(),
                          "--defaults-file=" + root.Path("modules/database/MariaDB-10.11/my.ini") +
                              " -u " + owner,
                          "SELECT CURRENT_USER()")
                      .out,
                  owner + "@localhost\n");
        EXPECT_EQ(Psql(AsServersUser(), "host=" + root.Path("userdata/PostgreSQL-15") +
                                            " port=5432 user=postgres dbname=postgres")
                      .out,
                  "postgres\n");
    }

    // Kills the headless panel (and any other vantorelctl of the root folder) as a crash would.
    void KillPanels() {
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            if (fs::read_symlink(entry.path() / "exe", ec) == root.Path("vantorelctl")) {
                kill(std::stoi(entry.path().filename().string()), SIGKILL);
            }
        }
    }

    static std::string Get(const std::string& url, const std::string& host = "") {
        std::string header = host.empty() ? "" : " -H 'Host: " + host + "'";
        return RunCommand("curl -s --max-time 10" + header + " '" + url + "'").out;
    }

    void AddSite(const std::string& name) {
        root.Write("domains/" + name + "/public_html/index.html", "static " + name + "\n");
        root.Write("domains/" + name + "/public_html/info.php",
                   "<?php echo 'php ' . PHP_MAJOR_VERSION . ' on ' . "
                   "explode(':', $_SERVER['HTTP_HOST'])[0];");
    }

    // Polls until `done` holds, for at most `seconds`.
    static bool WaitFor(int seconds, const std::function<bool()>& done) {
        for (int i = 0; i < seconds * 4; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return done();
    }

    // Polls until something listens on the TCP port of 127.0.0.1.
    static bool WaitForListener(int port, int seconds) {
        const std::string probe = "ss -Htln 'sport = :" + std::to_string(port) + "' | grep -q .";
        for (int i = 0; i < seconds * 4; ++i) {
            if (RunCommand(probe).status == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }

    static constexpr const char* kFtpServer = "ftp://127.0.0.1:2121/";

    // curl as `login` ("user:password") on the stack's FTP server.
    static CommandResult Ftp(const std::string& login, const std::string& args) {
        // PASV, not EPSV: the passive address the server announces must be one that answers.
        return RunCommand("curl -sS --max-time 20 --disable-epsv --path-as-is -u '" + login + "' " +
                          args);
    }

    // An upload of up.txt as `login`: it lands whole in `folder`, owned by `owner`.
    void ExpectUpload(const std::string& login, const std::string& folder, const char* owner) {
        root.Write("userdata/temp/up.txt", "uploaded over FTP\n");
        CommandResult upload =
            Ftp(login, "-T '" + root.Path("userdata/temp/up.txt") + "' " + kFtpServer + "up.txt");
        ASSERT_EQ(upload.status, 0)
            << upload.out << test::ReadFile(root.Path("userdata/logs/FileZilla Server.log"));
        EXPECT_EQ(test::ReadFile(folder + "/up.txt"), "uploaded over FTP\n");
        struct stat uploaded {};
        ASSERT_EQ(stat((folder + "/up.txt").c_str(), &uploaded), 0);
        EXPECT_EQ(uploaded.st_uid, getpwnam(owner)->pw_uid);
    }

    // Under a root panel with a root-owned root folder: nothing started from the root folder runs
    // with root's user id, real, effective or saved (the panel itself, every server's master and
    // workers included), and MariaDB writes a client's file only into its own folder, so not even
    // a user who has the database root's password gets a file written elsewhere.
    void ExpectDatabasesUnprivileged() {
        std::set<std::string> seen, asRoot;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
            if (ec || exe.rfind(root.Dir() + "/", 0) != 0) continue;
            const std::string status = test::ReadFile((entry.path() / "status").string());
            const std::size_t uid = status.find("\nUid:\t");
            if (uid == std::string::npos) continue;  // ended while we looked
            const std::string name = fs::path(exe).filename().string();
            if (name == "vantorel-helper") continue;  // the one program kept as root, on purpose
            seen.insert(name);
            std::istringstream ids(status.substr(uid + 6, status.find('\n', uid + 1) - uid - 6));
            for (int id; ids >> id;) {
                if (id == 0) asRoot.insert(name);
            }
        }
        for (const char* name : {"memcached", "mysqld", "redis-server", "postgres", "nginx",
                                 "php-cgi", "vantorelctl"}) {
            EXPECT_TRUE(seen.count(name)) << name << " not seen";
        }
        EXPECT_TRUE(asRoot.empty()) << testing::PrintToString(asRoot);
        const std::string open = root.Path("open");
        fs::create_directory(open);
        fs::permissions(open, fs::perms::all);
        const std::string mine = root.Path("userdata/temp/mysql_files/mine.txt");
        auto outfile = [&](const std::string& path) {
            return MariaDb(kAsNobody, OverTcp("root", DbPassword()),
                           "SELECT 'x' INTO OUTFILE '" + path + "'");
        };
        for (const std::string& elsewhere : {open + "/planted.txt", std::string("/root/planted")}) {
            CommandResult refused = outfile(elsewhere);
            EXPECT_NE(refused.out.find("secure-file-priv"), std::string::npos) << refused.out;
            EXPECT_FALSE(fs::exists(elsewhere)) << elsewhere;
        }
        CommandResult written = outfile(mine);
        EXPECT_EQ(written.status, 0) << written.out;
        EXPECT_EQ(test::ReadFile(mine), "x\n");
    }

    test::TempRoot root{true};
    std::string userHosts;
};

TEST_F(StackTest, NginxWithThePhpPoolServesSitesAliasesAndTheDemoDatabases) {
    AddSite("shop.test");
    fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/demo/demo.test",
             root.Path("domains/demo.test"), fs::copy_options::recursive);
    root.Write("userdata/profiles/Default_aliases.txt",
               "alias.test;shop.test\n*.shop.test;shop.test\n");
    UseEveryDatabase();

    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://shop.test:8080/"), "static shop.test\n");
    EXPECT_EQ(Get("http://shop.test:8080/info.php"), "php 8 on shop.test");
    EXPECT_EQ(Get("http://alias.test:8080/info.php"), "php 8 on alias.test");
    EXPECT_EQ(Get("http://127.0.0.1:8080/info.php", "www.shop.test"), "php 8 on www.shop.test");
    std::string demo = Get("http://demo.test:8080/");
    for (const char* check : {"MariaDB: OK", "PostgreSQL: OK", "Redis: OK", "Memcached: OK"}) {
        EXPECT_NE(demo.find(check), std::string::npos) << check << "\n" << demo;
    }
    const std::string mailed = Get("http://demo.test:8080/?mail=1");
    EXPECT_NE(mailed.find("Mail: OK — sent, caught in "), std::string::npos) << mailed;
    EXPECT_TRUE(fs::exists(root.Path("userdata/PostgreSQL-15/PG_VERSION")));
    if (geteuid() == 0) ExpectDatabasesUnprivileged();
    CommandResult status = Ctl("status");
    EXPECT_EQ(status.status, 0) << status.out;

    CommandResult stopped = Ctl("stop");
    EXPECT_EQ(stopped.status, 0) << stopped.out;
    EXPECT_EQ(Get("http://127.0.0.1:8080/"), "");
}

// The database superusers are the root folder owner's: one password, made by the first start and
// kept by the next, over TCP; none through the sockets for the servers' own user.
TEST_F(StackTest, TheDatabaseSuperusersNeedTheRootFoldersPasswordButForTheServersUser) {
    UseBothSqlServersByAddress();
    CommandResult none = Ctl("db password");
    EXPECT_EQ(none.status, 1) << none.out;
    EXPECT_NE(none.out.find("no database password yet"), std::string::npos) << none.out;

    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    ExpectSuperusersNeedThePassword();
    const std::string password = DbPassword();
    const std::string shown = Ctl("db password").out;
    EXPECT_NE(shown.find("root of MariaDB-10.11 and postgres of PostgreSQL-15"), std::string::npos)
        << shown;
    EXPECT_EQ(Log().find(password), std::string::npos);

    CommandResult restarted = Ctl("restart");
    ASSERT_EQ(restarted.status, 0) << restarted.out << Log();
    EXPECT_EQ(DbPassword(), password);
    ExpectSuperusersNeedThePassword();
}

// Data folders made before the superusers had a password (MariaDB's root without one, a
// PostgreSQL that trusted every login from this machine) get the root folder's at the next start.
TEST_F(StackTest, DataFoldersMadeWithoutAPasswordGetTheRootFoldersAtTheNextStart) {
    UseBothSqlServersByAddress();
    CommandResult configured = Ctl("config");
    ASSERT_EQ(configured.status, 0) << configured.out;
    // Made by the servers' user, as the panel of that time made them.
    const std::string user = ServersUser(), as = AsServersUser();
    const std::string maria = root.Path("modules/database/MariaDB-10.11");
    const std::string pg = root.Path("userdata/PostgreSQL-15");
    for (const std::string& data :
         {root.Path("userdata/MariaDB-10.11"), pg, root.Path("userdata/temp")}) {
        fs::create_directories(data);
        fs::permissions(data, fs::perms::owner_all);
        ASSERT_EQ(RunCommand("chown " + user + " '" + data + "'").status, 0);
    }
    CommandResult old = RunCommand(
        as + "env MYSQLD_BOOTSTRAP=" + maria + "/bin/mysqld " + maria +
        "/bin/mariadb-install-db --defaults-file=" + maria + "/my.ini --basedir=" + maria +
        " --datadir=" + root.Path("userdata/MariaDB-10.11") +
        " --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve");
    ASSERT_EQ(old.status, 0) << old.out
                             << test::ReadFile(root.Path("userdata/logs/MariaDB-10.11_error.log"));
    old = RunCommand(as + root.Path("modules/database/PostgreSQL-15/bin/initdb") +
                     " -U postgres -A trust -D " + pg + " --encoding=UTF8 --locale=C.UTF-8");
    ASSERT_EQ(old.status, 0) << old.out;

    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    for (const char* driver : {"MariaDB-10.11", "PostgreSQL-15"}) {
        EXPECT_NE(Log().find(std::string(driver) + ": " + (driver[0] == 'M' ? "root" : "postgres") +
                             " now logs in with the root folder's password"),
                  std::string::npos)
            << Log();
    }
    ExpectSuperusersNeedThePassword();
}

// What a web developer uses beside the sites: mail() caught as files, the profile's cron job,
// phpMyAdmin and Adminer against the stack's MariaDB.
TEST_F(StackTest, CaughtMailCronAndTheWebToolsWorkOnTheRunningStack) {
    AddSite("shop.test");
    // Three recipients, an 8-bit multi-line body and a 5 MB attachment.
    root.Write("domains/shop.test/public_html/mail.php", R"(<?php
$boundary = 'b1';
$attachment = chunk_split(base64_encode(str_repeat('0123456789abcdef', 5 * 65536)));
$body = "--$boundary\r\nContent-Type: text/plain; charset=UTF-8\r\n"
    . "Content-Transfer-Encoding: 8bit\r\n\r\nGrüße aus dem Shop\r\nzweite Zeile\r\n"
    . "--$boundary\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\n"
    . "Content-Transfer-Encoding: base64\r\n\r\n$attachment--$boundary--\r\n";
$ok = mail('a@shop.test, b@shop.test', 'Bestellung', $body,
    "From: shop@shop.test\r\nCc: c@shop.test\r\nMIME-Version: 1.0\r\n"
    . "Content-Type: multipart/mixed; boundary=\"$boundary\"");
echo $ok ? 'sent' : 'failed';
)");
    root.Write("userdata/profiles/Default_cron.txt", "* * * * *;id -u >> userdata/temp/cron-ran\n");
    Set("main", "mysql_driver", "MariaDB-10.11");

    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();

    EXPECT_EQ(Get("http://shop.test:8080/mail.php"), "sent");
    std::vector<fs::path> mails;
    for (const auto& entry : fs::directory_iterator(root.Path("userdata/temp/email")))
        mails.push_back(entry.path());
    ASSERT_EQ(mails.size(), 1u);
    const std::string mail = test::ReadFile(mails[0].string());
    for (const char* part : {"To: a@shop.test, b@shop.test", "Cc: c@shop.test",
                             "Subject: Bestellung", "Grüße aus dem Shop\r\nzweite Zeile"}) {
        EXPECT_NE(mail.find(part), std::string::npos) << part;
    }
    EXPECT_GT(mail.size(), 5u * 1024 * 1024 * 4 / 3);
    EXPECT_NE(test::ReadFile(root.Path("userdata/logs/mail_debug.log"))
                  .find("to a@shop.test, b@shop.test, c@shop.test"),
              std::string::npos);

    const std::string tools = "http://127.0.0.1:8080/vantorel/";
    // phpMyAdmin has a cookie key of the root folder's own: no warning, before or after a login.
    const std::string pmaJar = root.Path("userdata/temp/pma-cookies");
    const std::string pmaCurl =
        "curl -s -L --max-time 20 -c " + pmaJar + " -b " + pmaJar + " '" + tools + "phpmyadmin/'";
    const std::string login = RunCommand(pmaCurl).out;
    EXPECT_NE(login.find("<title>phpMyAdmin"), std::string::npos) << login;
    std::smatch token;
    ASSERT_TRUE(std::regex_search(login, token, std::regex("name=\"token\" value=\"([^\"]+)\"")))
        << login;
    // Without a password the tool refuses root; with the root folder's it lets it in.
    const std::string refused =
        RunCommand(pmaCurl + " --data 'pma_username=root&pma_password=&server=1&token=" +
                   token[1].str() + "'")
            .out;
    EXPECT_EQ(refused.find("information_schema"), std::string::npos) << refused.substr(0, 3000);
    std::smatch again;
    ASSERT_TRUE(std::regex_search(refused, again, std::regex("name=\"token\" value=\"([^\"]+)\"")));
    const std::string home =
        RunCommand(pmaCurl + " --data 'pma_username=root&pma_password=" + DbPassword() +
                   "&server=1&token=" + again[1].str() + "'")
            .out;
    EXPECT_NE(home.find("information_schema"), std::string::npos) << home.substr(0, 3000);
    for (const std::string& page : {login, home}) {
        for (const char* warning : {"blowfish_secret", "cookie encryption"})
            EXPECT_EQ(page.find(warning), std::string::npos) << warning;
    }
    // The shipped profile keeps MariaDB's query log off: it would grow with every page.
    EXPECT_EQ(MariaDb("", OverTcp("root", DbPassword()), "SELECT @@general_log").out, "0\n");
    EXPECT_NE(Get(tools + "adminer/index.php").find("<title>Login - Adminer"), std::string::npos);
    const std::string jar = root.Path("userdata/temp/cookies");
    auto adminer = [&](const std::string& password) {
        return RunCommand("curl -s -L --max-time 20 -c " + jar + " -b " + jar +
                          " --data 'auth[driver]=server&auth[server]=127.0.0.1:3306&auth[username]"
                          "=root&auth[password]=" +
                          password + "&auth[db]=' '" + tools + "adminer/index.php'")
            .out;
    };
    const std::string adminerRefused = adminer("");
    EXPECT_EQ(adminerRefused.find("information_schema"), std::string::npos)
        << adminerRefused.substr(0, 3000);
    const std::string adminerIn = adminer(DbPassword());
    EXPECT_NE(adminerIn.find("information_schema"), std::string::npos) << adminerIn.substr(0, 3000);

    // The runner starts jobs at the next whole minute.
    EXPECT_TRUE(test::WaitFor(90, [&] { return fs::exists(root.Path("userdata/temp/cron-ran")); }))
        << test::ReadFile(root.Path("userdata/logs/cron.log"));
    // A job runs as the panel's user, never as root, even under a panel started as root.
    if (geteuid() == 0) {
        EXPECT_TRUE(test::WaitFor(
            10, [&] { return !test::ReadFile(root.Path("userdata/temp/cron-ran")).empty(); }));
        EXPECT_NE(test::ReadFile(root.Path("userdata/temp/cron-ran")), "0\n");
    }
    EXPECT_TRUE(test::WaitFor(10, [&] {
        return test::ReadFile(root.Path("userdata/logs/cron.log")).find("end (exit status 0)") !=
               std::string::npos;
    }));
}

// The profile's FTP users on the real FTP server: listing, passive transfers, read-only rights,
// refused logins, and the user's folder as the whole of what it can reach.
TEST_F(StackTest, FtpUsersWorkInTheirFoldersWithTheirRights) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (the site folder is handed to www-data)";
    AddSite("ftp.test");
    // Sessions run as the folder's owner, so uploads belong to whoever owns the site.
    const std::string site = root.Path("domains/ftp.test/public_html");
    ASSERT_EQ(RunCommand("chown www-data: '" + site + "'").status, 0);
    root.Write("userdata/profiles/Default_ftpusers.txt",
               ":;web;s3cret;rw;%sitedir%/ftp.test/public_html\n"
               ":;guest;peek;ro;%sitedir%/ftp.test/public_html\n"
               ".;off;gone;rw;%sitedir%/ftp.test/public_html\n");
    Set("ftp", "ftp", "1");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();

    const std::string server = kFtpServer;
    EXPECT_NE(Ftp("web:s3cret", server).out.find("index.html"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(ExpectUpload("web:s3cret", site, "www-data"));

    // The read-only user reads but writes nothing.
    EXPECT_EQ(Ftp("guest:peek", server + "up.txt").out, "uploaded over FTP\n");
    EXPECT_NE(
        Ftp("guest:peek", "-T '" + root.Path("userdata/temp/up.txt") + "' " + server + "guest.txt")
            .status,
        0);
    EXPECT_FALSE(fs::exists(site + "/guest.txt"));
    EXPECT_NE(Ftp("guest:peek", "-Q 'DELE up.txt' " + server).status, 0);
    EXPECT_TRUE(fs::exists(site + "/up.txt"));
    // Nor by any other command that makes, changes or removes a file.
    const auto snapshot = [&] {
        std::string all;
        for (const auto& entry : fs::directory_iterator(site)) {
            all += entry.path().filename().string() + " " +
                   std::to_string(static_cast<int>(entry.status().permissions())) + " " +
                   std::to_string(entry.last_write_time().time_since_epoch().count()) + "\n";
        }
        return all;
    };
    const std::string before = snapshot();
    for (const char* command :
         {"-Q 'STOU'", "-Q 'STOU made.txt'", "-Q 'MKD made'",
          "-Q 'RNFR up.txt' -Q 'RNTO moved.txt'", "-Q 'SITE CHMOD 777 up.txt'",
          "-Q 'MFMT 20000101000000 up.txt'", "-Q 'APPE up.txt'"}) {
        Ftp("guest:peek", std::string(command) + " " + server);
    }
    EXPECT_EQ(snapshot(), before);

    // A link out of the folder leads nowhere, for either user.
    fs::create_symlink("/etc/passwd", site + "/passwd-link");
    fs::create_directory_symlink("/etc", site + "/etc-link");
    for (const char* login : {"guest:peek", "web:s3cret"}) {
        for (const char* link : {"passwd-link", "etc-link/passwd"}) {
            EXPECT_EQ(Ftp(login, server + link).out.find("root:"), std::string::npos)
                << login << " " << link;
        }
    }

    for (const char* refused : {"web:wrong", "off:gone", "root:", "nobody:"})
        EXPECT_EQ(Ftp(refused, server).status, 67) << refused;  // 530, login denied

    // Nothing outside the folder: not by an absolute path, not by climbing out of it.
    for (const char* escape : {"%2Fetc/passwd", "../../../../../../etc/passwd"}) {
        CommandResult got = Ftp("web:s3cret", server + escape);
        EXPECT_EQ(got.out.find("root:"), std::string::npos) << escape;
    }
    CommandResult listing = Ftp("web:s3cret", server + "../../");
    EXPECT_EQ(listing.out.find("userdata"), std::string::npos) << listing.out;

    // The passwords are kept only as salted hashes, in a file no one else may read.
    const std::string users = test::ReadFile(root.Path("modules/ftp/ftpd.passwd"));
    EXPECT_EQ(users.find("s3cret"), std::string::npos);
    EXPECT_NE(users.find("web:$6$"), std::string::npos) << users;
    EXPECT_EQ(fs::status(root.Path("modules/ftp/ftpd.passwd")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

// Most people run the panel as themselves: then the FTP server and its sessions run as that user,
// who owns the root folder, and an upload belongs to them. The hosts file is not theirs to write.
TEST_F(StackTest, FtpWorksWhenThePanelRunsAsAnOrdinaryUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    AddSite("ftp.test");
    root.Write("userdata/profiles/Default_ftpusers.txt",
               ":;web;s3cret;rw;%sitedir%/ftp.test/public_html\n"
               ":;guest;peek;ro;%sitedir%/ftp.test/public_html\n");
    Set("ftp", "ftp", "1");
    Set("main", "selfhosts", "1");
    Set("ports", "httpport", std::to_string(test::FreePort()));
    ASSERT_EQ(RunCommand("chown -R nobody:nogroup '" + root.Dir() + "'").status, 0);
    const auto asNobody = [&](const std::string& command) {
        return RunCommand("setpriv --reuid=nobody --regid=nogroup --clear-groups " +
                          root.Path("vantorelctl") + " " + command);
    };
    CommandResult started = asNobody("start");
    ASSERT_EQ(started.status, 0) << started.out
                                 << test::ReadFile(root.Path("userdata/logs/FileZilla Server.log"));

    EXPECT_NE(Ftp("web:s3cret", kFtpServer).out.find("index.html"), std::string::npos);
    ASSERT_NO_FATAL_FAILURE(
        ExpectUpload("web:s3cret", root.Path("domains/ftp.test/public_html"), "nobody"));
    EXPECT_EQ(Ftp("web:s3cret", std::string(kFtpServer) + "../../../../../../etc/passwd")
                  .out.find("root:"),
              std::string::npos);
    // Every session runs as the panel's user, who may write in the folder: STOU, which makes its
    // file before the limits are looked at, still leaves nothing behind for a read-only user.
    const auto files = [&] {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(root.Path("domains/ftp.test/public_html")))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = files();
    for (const char* command : {"-Q 'STOU'", "-Q 'STOU made.txt'"})
        EXPECT_NE(Ftp("guest:peek", std::string(command) + " " + kFtpServer).status, 0);
    EXPECT_EQ(files(), before);
    EXPECT_NE(Ftp("guest:peek", kFtpServer).out.find("index.html"), std::string::npos);

    CommandResult stopped = asNobody("stop");
    EXPECT_EQ(stopped.status, 0) << stopped.out << Log();
    EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
}

// A user's own panel, with the helper installed once for that user (in folders of this test's
// mount namespace): the start writes the hosts section through the helper without a password,
// every server runs as that user, the sites answer by name, and the stop takes the section away.
TEST_F(StackTest, AUsersPanelWritesTheHostsSectionThroughTheInstalledHelper) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to install the helper and act as a user";
    const std::string user = "vantorel-ci";
    if (RunCommand("id -u " + user + " >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin " + user)
                .status != 0 ||
        RunCommand("command -v sudo").status != 0) {
        GTEST_SKIP() << "no sudo, or no user " << user;
    }
    std::vector<std::string> mounted;
    for (const char* folder :
         {"/etc/sudoers.d", "/etc/polkit-1/rules.d", "/usr/share/polkit-1/actions", "/usr/local"}) {
        fs::create_directories(folder);
        ASSERT_EQ(mount("tmpfs", folder, "tmpfs", 0, "mode=0755"), 0) << folder;
        mounted.push_back(folder);
    }
    const std::string ctl = test::VantorelCtl() + " helper ";
    CommandResult installed = RunCommand(ctl + "install --user " + user);
    ASSERT_EQ(installed.status, 0) << installed.out;
    AddSite("mine.test");
    ASSERT_EQ(RunCommand("chown -R " + user + ": '" + root.Dir() + "'").status, 0);
    const auto asUser = [&](const std::string& command) {
        return RunCommand("runuser -u " + user + " -- " + root.Path("vantorelctl") + " " + command +
                          " </dev/null");
    };

    CommandResult started = asUser("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_NE(test::ReadFile("/etc/hosts").find("127.0.0.1 mine.test"), std::string::npos);
    EXPECT_EQ(Get("http://mine.test:8080/"), "static mine.test\n");
    const uid_t uid = getpwnam(user.c_str())->pw_uid;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        std::error_code ec;
        const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
        if (ec || exe.rfind(root.Dir() + "/", 0) != 0) continue;
        struct stat info {};
        if (stat(entry.path().c_str(), &info) == 0) {
            EXPECT_EQ(info.st_uid, uid) << exe;
        }
    }
    CommandResult stopped = asUser("stop");
    EXPECT_EQ(stopped.status, 0) << stopped.out;
    EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts);

    EXPECT_EQ(RunCommand(ctl + "remove").status, 0);
    for (auto it = mounted.rbegin(); it != mounted.rend(); ++it)
        umount2(it->c_str(), MNT_DETACH);
}

class HttpLayoutTest : public StackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(HttpLayoutTest, ServesStaticAndPhpPagesByName) {
    AddSite("one.test");
    AddSite("two.test");
    root.Write("userdata/profiles/Default_aliases.txt", "alias.test;two.test\n");
    Set("main", "httpdriver", GetParam());
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://one.test:8080/"), "static one.test\n");
    EXPECT_EQ(Get("http://two.test:8080/info.php"), "php 8 on two.test");
    EXPECT_EQ(Get("http://alias.test:8080/info.php"), "php 8 on alias.test");
}

INSTANTIATE_TEST_SUITE_P(Layouts, HttpLayoutTest,
                         ::testing::Values("Apache_2.4", "Apache_2.4+Nginx-1.22"),
                         [](const auto& info) {
                             return std::string(info.param).find("Nginx") != std::string::npos
                                        ? "ApacheBehindNginx"
                                        : "Apache";
                         });

// A panel started as root with a root-owned root folder, reached through the virtual drive: the
// panel and every server run as www-data, read the sites through the drive, PHP keeps its
// sessions, and PostgreSQL starts from the drive's path.
class LeastPrivilegeTest : public StackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(LeastPrivilegeTest, WorkersAndPhpRunUnprivilegedThroughTheDriveWithSessions) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    AddSite("one.test");
    root.Write("domains/one.test/public_html/count.php",
               "<?php session_start(); $_SESSION['n'] = ($_SESSION['n'] ?? 0) + 1; "
               "echo $_SESSION['n'];");
    fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/demo/demo.test",
             root.Path("domains/demo.test"), fs::copy_options::recursive);
    Set("main", "httpdriver", GetParam());
    Set("main", "crdisk", "2");
    Set("main", "pg_driver", "PostgreSQL-15");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://one.test:8080/"), "static one.test\n");
    // PostgreSQL runs from the drive's path too, and PHP reaches it.
    const std::string demo = Get("http://demo.test:8080/");
    EXPECT_NE(demo.find("PostgreSQL: OK"), std::string::npos) << demo;
    // The servers' masters, their workers and PHP: none runs as root.
    int unprivileged = 0;
    std::vector<std::string> rootRun;
    auto scan = [&] {
        unprivileged = 0;
        rootRun.clear();
        for (const auto& entry : fs::directory_iterator("/proc")) {
            std::error_code ec;
            const std::string exe = fs::read_symlink(entry.path() / "exe", ec).string();
            const std::string name = fs::path(exe).filename().string();
            if (ec || exe.rfind(root.Path("modules/"), 0) != 0) continue;
            if (name != "nginx" && name != "httpd" && name != "php-cgi") continue;
            const std::string status = test::ReadFile((entry.path() / "status").string());
            const std::size_t uid = status.find("\nUid:\t");
            if (uid == std::string::npos) continue;  // ended while we looked
            if (std::stoi(status.substr(uid + 6)) == 0) {
                rootRun.push_back(exe);
            } else {
                ++unprivileged;
            }
        }
        return rootRun.empty();
    };
    test::WaitFor(30, scan);
    EXPECT_TRUE(rootRun.empty()) << testing::PrintToString(rootRun);
    EXPECT_GT(unprivileged, 0);
    const std::string jar = root.Path("cookies");
    const std::string session =
        "curl -s --max-time 10 -b " + jar + " -c " + jar + " http://one.test:8080/count.php";
    EXPECT_EQ(RunCommand(session).out, "1");
    EXPECT_EQ(RunCommand(session).out, "2");
}

INSTANTIATE_TEST_SUITE_P(Layouts, LeastPrivilegeTest, ::testing::Values("Nginx-1.22", "Apache_2.4"),
                         [](const auto& info) {
                             return std::string(info.param) == "Apache_2.4" ? "Apache" : "Nginx";
                         });

// What a web page (www-data) plants where the servers write cannot reach root's files: a link in
// place of the web server's pid file, across a restart of a stack started as root, leaves a
// root-only file outside the root folder as it was, in every layout.
TEST_F(StackTest, ALinkPlantedForThePidFileChangesNothingOutsideTheRootFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    AddSite("shop.test");
    std::string vault = fs::temp_directory_path() / "vantorel-vault-XXXXXX";
    ASSERT_NE(mkdtemp(vault.data()), nullptr);  // 0700, root's
    const std::string secret = vault + "/secret";
    std::ofstream(secret) << "root's own\n";
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    const auto asWebUser = [](const std::string& command) {
        return RunCommand("setpriv --reuid=www-data --regid=www-data --clear-groups sh -c '" +
                          command + "'");
    };
    for (const char* layout : {"Nginx-1.22", "Apache_2.4"}) {
        SCOPED_TRACE(layout);
        Set("main", "httpdriver", layout);
        CommandResult started = Ctl("start");
        ASSERT_EQ(started.status, 0) << started.out << Log();
        EXPECT_EQ(Get("http://shop.test:8080/"), "static shop.test\n");
        for (const char* pid : {"nginx.pid", "httpd.pid"}) {
            const std::string planted = root.Path(std::string("userdata/temp/") + pid);
            EXPECT_EQ(asWebUser("rm -f " + planted + " && ln -s " + secret + " " + planted).status,
                      0);
        }
        Ctl("restart");
        Ctl("stop");
        EXPECT_EQ(test::ReadFile(secret), "root's own\n");
    }
    fs::remove_all(vault);
}

TEST_F(StackTest, APortHeldByAnotherProgramRefusesTheStartUnlessAstartEndsIt) {
    AddSite("site.test");
    // The holder is a program of the test's own outside modules/, so the refusal must name it. It
    // runs as the user the panel runs as (www-data under root), whose processes the panel sees.
    const std::string holder = root.Path("holder/port-holder");
    fs::create_directories(root.Path("holder"));
    fs::copy_file(VANTOREL_TEST_PROGRAM, holder);
    const std::string asPanelUser =
        geteuid() == 0 ? "setpriv --reuid=www-data --regid=www-data --clear-groups " : "";
    RunCommand("setsid " + asPanelUser + holder + " listen 127.0.0.1 8080 >/dev/null 2>&1 &");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    CommandResult refused = Ctl("start");
    EXPECT_NE(refused.status, 0);
    EXPECT_NE(Log().find(holder), std::string::npos) << Log();

    Set("main", "astart", "1");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://site.test:8080/"), "static site.test\n");
}

TEST_F(StackTest, AModuleThatCannotStartFailsTheStartAndTheRestIsStoppedAgain) {
    AddSite("site.test");
    Set("main", "redisdriver", "Redis-7.0");
    root.Write("userdata/config/Nginx-1.22_server.conf",
               test::ReadFile(root.Path("userdata/config/Nginx-1.22_server.conf")) +
                   "no_such_directive on;\n");
    Set("main", "start", "3");
    CommandResult started = Ctl("start");
    EXPECT_NE(started.status, 0);
    std::string log = Log();
    EXPECT_NE(log.find("Nginx-1.22"), std::string::npos) << log;
    EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
}

// A program that prints why it cannot run and exits is named with its own words, wherever the
// user looks: the main log, the command's output.
TEST_F(StackTest, AModuleThatDiesAtLaunchIsReportedInItsOwnWords) {
    AddSite("site.test");
    const std::string php = root.Path("modules/php/PHP-8.2/php-cgi");
    fs::remove(php);
    root.Write("modules/php/PHP-8.2/php-cgi",
               "#!/bin/sh\necho 'php-cgi: this build needs libfoo.so.9' >&2\nexit 1\n");
    fs::permissions(php, fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
    Set("main", "start", "3");
    CommandResult started = Ctl("start");
    EXPECT_NE(started.status, 0);
    const std::string log = Log();
    for (const std::string& said : {log, started.out}) {
        EXPECT_NE(said.find("PHP-8.2 is not running; the last lines it wrote to "
                            "userdata/logs/PHP-8.2_error.log:"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("php-cgi: this build needs libfoo.so.9"), std::string::npos) << said;
    }
    EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
}

// A root folder in a folder that the users the servers run as may not enter (a clone in /root,
// any home folder Debian makes): the servers reach it through its access path, every one starts,
// and the stop leaves neither a server nor the path.
TEST_F(StackTest, ARootFolderInAPrivateFolderServesTheDemoWithEveryDatabase) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root (the servers run as www-data and postgres)";
    fs::create_directories(root.Path("domains"));
    fs::copy(std::string(VANTOREL_SOURCE_DIR) + "/dist/demo/demo.test",
             root.Path("domains/demo.test"), fs::copy_options::recursive);
    UseEveryDatabase();
    // The same root folder, seen through a folder only root may enter (this test runs in a mount
    // namespace of its own).
    std::string privateDir = fs::temp_directory_path() / "vantorel-private-XXXXXX";
    ASSERT_NE(mkdtemp(privateDir.data()), nullptr);
    const std::string seen = privateDir + "/root";
    fs::create_directory(seen);
    ASSERT_EQ(mount(root.Dir().c_str(), seen.c_str(), nullptr, MS_BIND, nullptr), 0);
    auto ctl = [&](const std::string& command) {
        return RunCommand(seen + "/vantorelctl " + command);
    };

    CommandResult started = ctl("start");
    EXPECT_EQ(started.status, 0) << started.out << Log();
    std::string demo = Get("http://demo.test:8080/");
    for (const char* check : {"MariaDB: OK", "PostgreSQL: OK", "Redis: OK", "Memcached: OK"}) {
        EXPECT_NE(demo.find(check), std::string::npos) << check << "\n" << demo;
    }
    EXPECT_FALSE(ProcessesUnder("/run/vantorel-roots/").empty());
    // Only the users the servers run as may pass: the folder stays as private as it was.
    auto listAs = [](const char* user) {
        return RunCommand(std::string("setpriv --reuid=") + user +
                          " --regid=" + (std::string(user) == "nobody" ? "nogroup" : user) +
                          " --clear-groups ls -d /run/vantorel-roots/*/root/modules")
            .status;
    };
    EXPECT_EQ(listAs("www-data"), 0);
    EXPECT_NE(listAs("nobody"), 0);

    CommandResult stopped = ctl("stop");
    EXPECT_EQ(stopped.status, 0) << stopped.out;
    EXPECT_EQ(ProcessesUnder("/run/vantorel-roots/"), std::vector<std::string>{});
    // The path goes once the last copy of the panel that used it has ended.
    EXPECT_TRUE(WaitFor(30, [&] {
        return test::ReadFile("/proc/self/mountinfo")
                   .find(" " + root.Dir() + " /run/vantorel-roots/") == std::string::npos;
    })) << test::ReadFile("/proc/self/mountinfo");
    umount2(seen.c_str(), MNT_DETACH);
    fs::remove_all(privateDir);
}

TEST_F(StackTest, TheWatchdogReplacesAKilledPhpProcess) {
    AddSite("site.test");
    RunCommand("setsid " + root.Path("vantorelctl") + " run > " + root.Path("run.out") + " 2>&1 &");
    // The watchdog starts once the start has ended.
    for (int i = 0;
         i < 60 && test::ReadFile(root.Path("run.out")).find("running;") == std::string::npos;
         ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    ASSERT_EQ(Get("http://site.test:8080/info.php"), "php 8 on site.test")
        << test::ReadFile(root.Path("run.out")) << Log();
    // One port's master and children gone, the other port's still running: the watchdog looks
    // at the ports, not at how many processes are left.
    RunCommand("fuser -s -k -KILL 9000/tcp");
    EXPECT_TRUE(WaitForListener(9000, 20)) << test::ReadFile(root.Path("run.out")) << Log();
    RunCommand("pkill -9 -f '^" + root.Path("modules/php/PHP-8.2/php-cgi") + "'");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Two watchdog ticks are four seconds.
    std::string again;
    for (int i = 0; i < 16 && again != "php 8 on site.test"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        again = Get("http://site.test:8080/info.php");
    }
    EXPECT_EQ(again, "php 8 on site.test") << test::ReadFile(root.Path("run.out")) << Log();
    RunCommand("pkill -TERM -f '^" + root.Path("vantorelctl") + " '");
    for (int i = 0; i < 40 && !ModuleProcesses(root.Dir()).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{})
        << test::ReadFile(root.Path("run.out"));
}

// A module that dies while the stack runs is started again by the watchdog with a line naming
// it; the databases count as started only once they take a client.
TEST_F(StackTest, EachModuleKilledWhileTheStackRunsComesBackWithALineInTheMainLog) {
    AddSite("site.test");
    UseEveryDatabase();
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(RunCommand("pg_isready -q -h 127.0.0.1 -p 5432").status, 0) << Log();

    const struct {
        const char* program;
        const char* logged;  // how the watchdog's line names it
    } modules[] = {
        {"nginx", "Nginx-1.22"},       {"php-cgi", "PHP-8.2 (port 9000)"},
        {"mysqld", "MariaDB-10.11"},   {"postgres", "PostgreSQL-15"},
        {"redis-server", "Redis-7.0"}, {"memcached", "Memcached-1.6"},
    };
    for (const auto& module : modules) {
        const std::vector<int> pids = ModulePids(root.Dir(), module.program);
        ASSERT_FALSE(pids.empty()) << module.program;
        for (int pid : pids)
            kill(pid, SIGKILL);
        const std::string line = "Watchdog: " + std::string(module.logged);
        EXPECT_TRUE(WaitFor(60, [&] { return Log().find(line) != std::string::npos; }))
            << module.program << "\n"
            << Log();
        EXPECT_TRUE(WaitFor(60, [&] { return Ctl("status").status == 0; }))
            << module.program << "\n"
            << Ctl("status").out << Log();
    }
    EXPECT_EQ(Get("http://site.test:8080/info.php"), "php 8 on site.test");
    EXPECT_EQ(RunCommand("pg_isready -q -h 127.0.0.1 -p 5432").status, 0) << Log();
}

// A module that keeps dying is given up after its fifth end within two minutes: the main log
// says so and status shows it down.
TEST_F(StackTest, AModuleThatKeepsDyingIsGivenUpAndShownDown) {
    AddSite("site.test");
    Set("main", "memcachedriver", "Memcached-1.6");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    std::set<int> killed;
    const std::string givenUp = "Watchdog: Memcached-1.6 ended 5 times within 2 minutes";
    WaitFor(120, [&] {
        for (int pid : ModulePids(root.Dir(), "memcached")) {
            if (killed.insert(pid).second) kill(pid, SIGKILL);
        }
        return Log().find(givenUp) != std::string::npos;
    });
    EXPECT_NE(Log().find(givenUp), std::string::npos) << Log();
    EXPECT_EQ(killed.size(), 5u) << Log();
    CommandResult status = Ctl("status");
    EXPECT_EQ(status.status, 3) << status.out;
    EXPECT_NE(status.out.find("stopped"), std::string::npos) << status.out;
    EXPECT_EQ(Get("http://site.test:8080/"), "static site.test\n");
}

// A restart reads the profile again: a port edited while the stack runs is the one it starts on.
TEST_F(StackTest, RestartStartsOnAPortEditedInTheProfile) {
    AddSite("site.test");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    Set("ports", "httpport", "8081");
    CommandResult restarted = Ctl("restart");
    ASSERT_EQ(restarted.status, 0) << restarted.out << Log();
    EXPECT_EQ(Get("http://site.test:8081/"), "static site.test\n");
    EXPECT_EQ(Get("http://site.test:8080/"), "");
}

TEST_F(StackTest, BindAnswersForALocalDomain) {
    AddSite("site.test");
    Set("main", "dnsdriver", "Bind-9.18");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(RunCommand("dig @127.0.0.1 site.test +short +time=2 +tries=1").out, "127.0.0.1\n");
}

TEST_F(StackTest, APanelKilledInTheMiddleOfAStartIsCleanedUpByTheNextStart) {
    AddSite("site.test");
    Set("main", "mysql_driver", "MariaDB-10.11");
    // The command and the headless panel it leaves behind, both killed in the middle.
    RunCommand("(" + root.Path("vantorelctl") +
               " start >/dev/null 2>&1 & sleep 1.5; pkill -9 -f '^" + root.Path("vantorelctl") +
               " ')");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_EQ(Get("http://site.test:8080/"), "static site.test\n");
    std::string hosts = test::ReadFile("/etc/hosts");
    std::size_t first = hosts.find("site.test");
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(hosts.find("site.test", first + 1), std::string::npos) << hosts;
}

TEST_F(StackTest, ThePoolAnswersEveryRequestWhileItsProcessesReachTheirRequestLimit) {
    AddSite("pool.test");
    // Each answer notes the process that gave it, to show that processes were replaced.
    root.Write("domains/pool.test/public_html/pid.php",
               "<?php file_put_contents(__DIR__ . '/pids', getmypid() . \"\\n\", FILE_APPEND | "
               "LOCK_EX); echo 'ok';");
    // PHP runs as the root folder's owner, or www-data when that is root (as here): the site's
    // folder is its to write, as a user's own site folder would be.
    fs::permissions(root.Path("domains/pool.test/public_html"), fs::perms::all);
    const int maxRequests = 10, processes = 2;
    Set("main", "maxrequests", std::to_string(maxRequests));
    Set("main", "cgiprocess", std::to_string(processes));
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();

    const int requests = 3 * maxRequests * processes * kPhpChildrenPerPort;
    CommandResult ab =
        RunCommand("ab -q -n " + std::to_string(requests) + " -c 8 http://pool.test:8080/pid.php");
    ASSERT_EQ(ab.status, 0) << ab.out;
    EXPECT_NE(ab.out.find("Complete requests:      " + std::to_string(requests)), std::string::npos)
        << ab.out;
    EXPECT_NE(ab.out.find("Failed requests:        0"), std::string::npos) << ab.out;
    EXPECT_EQ(ab.out.find("Non-2xx"), std::string::npos) << ab.out;
    std::istringstream pids(test::ReadFile(root.Path("domains/pool.test/public_html/pids")));
    std::set<std::string> distinct{std::istream_iterator<std::string>(pids), {}};
    EXPECT_GT(distinct.size(), static_cast<std::size_t>(processes * kPhpChildrenPerPort))
        << "no process reached its request limit";
}

// The three HTTP layouts, each test named after its layout.
const auto kLayouts = ::testing::Values("Nginx-1.22", "Apache_2.4", "Apache_2.4+Nginx-1.22");
std::string LayoutName(const ::testing::TestParamInfo<const char*>& info) {
    const std::string layout = info.param;
    return layout == "Nginx-1.22"   ? "Nginx"
           : layout == "Apache_2.4" ? "Apache"
                                    : "ApacheBehindNginx";
}

class WordPressTest : public StackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WordPressTest, InstallsAndWorksThroughHttpWithThePortInEveryUrl) {
    const std::string scripts = std::string(VANTOREL_SOURCE_DIR) + "/scripts/";
    CommandResult files =
        RunCommand("bash " + scripts + "wordpress-site.sh files " + root.Dir() + " wp.test");
    ASSERT_EQ(files.status, 0) << files.out;
    Set("main", "httpdriver", GetParam());
    Set("main", "mysql_driver", "MariaDB-10.11");
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    CommandResult database =
        RunCommand("bash " + scripts + "wordpress-site.sh database " + root.Dir() + " wp.test");
    ASSERT_EQ(database.status, 0) << database.out;

    const std::string image = root.Path("photo.jpg");
    CommandResult made = RunCommand(
        root.Path("modules/php/PHP-8.2/php") + " -c " + root.Path("modules/php/PHP-8.2/php.ini") +
        " -r '$i = imagecreatetruecolor(1200, 800); imagefilledrectangle($i, 100, 100, 700, 500, "
        "0x3366cc); imagejpeg($i, $argv[1]);' " +
        image);
    ASSERT_EQ(made.status, 0) << made.out;
    CommandResult flow = RunCommand("bash " + std::string(VANTOREL_SOURCE_DIR) +
                                    "/tests/e2e/wordpress-flow.sh http://wp.test:8080 " + image);
    EXPECT_EQ(flow.status, 0) << flow.out << Log()
                              << test::ReadFile(root.Path("userdata/logs/PHP-8.2_error.log"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, WordPressTest, kLayouts, LayoutName);

// A tiny site of our own in each layout: a script addressed with a path after its name gets that
// path as PATH_INFO, a path that is no file still reaches index.php, in the Apache layouts a
// folder that its .htaccess closes answers 403 for every type of file, through the front Nginx
// too, and PHP has the APCu cache and imagick that applications ask for.
class PhpSiteTest : public StackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(PhpSiteTest, PathInfoClosedFoldersAndExtensionsWork) {
    const std::string site = "domains/app.test/public_html/";
    root.Write(site + "index.php", "<?php echo 'front ', $_SERVER['REQUEST_URI'];");
    const std::string show =
        "<?php $info = $_SERVER['PATH_INFO'] ?? ''; echo $_SERVER['SCRIPT_NAME'], ' ', "
        "$info ?: '-', ' ', $info === '' ? '-' : str_replace($_SERVER['DOCUMENT_ROOT'], '', "
        "$_SERVER['PATH_TRANSLATED'] ?? 'none'), ' ', $_SERVER['PHP_SELF'];";
    root.Write(site + "script.php", show);
    root.Write(site + "sub/deep.php", show);
    root.Write(site + "open/style.css", "open css");
    root.Write(site + "ext.php",
               "<?php apcu_store('k', 'cached'); echo apcu_fetch('k'), ' ', "
               "(new Imagick())->getVersion()['versionNumber'] > 0 ? 'imagick' : '-';");
    const std::vector<std::string> closed = {
        "notes.txt",  "data.json", "feed.xml",       "logo.png",       "style.css",
        "font.woff2", "page.php",  "deep/inner.png", "deep/inner.txt", ".htaccess"};
    for (const std::string& file : closed)
        root.Write(site + "closed/" + file, "secret");
    root.Write(site + "closed/.htaccess", "Require all denied\n");
    Set("main", "httpdriver", GetParam());
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();

    const std::string url = "http://app.test:8080";
    // Apache makes PATH_TRANSLATED from the path taken as a URL of the site, which its fallback
    // turns into index.php; Nginx puts the path under the document root.
    const bool nginx = HttpLayoutOf(GetParam()) == HttpLayout::Nginx;
    EXPECT_EQ(
        Get(url + "/script.php/a/b"),
        "/script.php /a/b " + std::string(nginx ? "/a/b" : "/index.php") + " /script.php/a/b");
    EXPECT_EQ(Get(url + "/sub/deep.php/x/y.html?q=1"),
              "/sub/deep.php /x/y.html " + std::string(nginx ? "/x/y.html" : "/index.php") +
                  " /sub/deep.php/x/y.html");
    EXPECT_EQ(Get(url + "/script.php"), "/script.php - - /script.php");
    EXPECT_EQ(Get(url + "/index.php/route/7"), "front /index.php/route/7");
    EXPECT_EQ(Get(url + "/no/such/route"), "front /no/such/route");
    EXPECT_EQ(Get(url + "/open/style.css"), "open css");
    EXPECT_EQ(Get(url + "/ext.php"), "cached imagick");
    const std::string php = root.Path("modules/php/PHP-8.2/");
    const std::string modules = RunCommand(php + "php -c " + php + "php.ini -m").out;
    for (const char* extension : {"\napcu\n", "\nimagick\n"})
        EXPECT_NE(modules.find(extension), std::string::npos) << modules;
    if (nginx) return;  // Nginx reads no .htaccess
    for (const std::string& file : closed) {
        EXPECT_EQ(RunCommand("curl -s -o /dev/null -w '%{http_code}' --max-time 10 " + url +
                             "/closed/" + file)
                      .out,
                  "403")
            << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, PhpSiteTest, kLayouts, LayoutName);

// A real application beyond WordPress, through its installer: DokuWiki's nice URLs need PATH_INFO,
// and its data/ and conf/ folders are closed by .htaccess files, which the Apache layouts obey.
class DokuWikiTest : public StackTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DokuWikiTest, InstallsAndWorksWithNiceUrlsAndClosedDataFolders) {
    const std::string source = std::string(VANTOREL_SOURCE_DIR);
    CommandResult files =
        RunCommand("bash " + source + "/scripts/dokuwiki-site.sh " + root.Dir() + " wiki.test");
    ASSERT_EQ(files.status, 0) << files.out;
    Set("main", "httpdriver", GetParam());
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    const bool apache = HttpLayoutOf(GetParam()) != HttpLayout::Nginx;
    CommandResult flow =
        RunCommand("bash " + source + "/tests/e2e/dokuwiki-flow.sh " + "http://wiki.test:8080 " +
                   root.Path("domains/wiki.test/public_html") + (apache ? " --closed" : ""));
    EXPECT_EQ(flow.status, 0) << flow.out << Log()
                              << test::ReadFile(root.Path("userdata/logs/PHP-8.2_error.log"));
}

INSTANTIATE_TEST_SUITE_P(Layouts, DokuWikiTest, kLayouts, LayoutName);

// `start` twice leaves the stack as it runs; `start` on a stack whose panel died takes it over
// as a restart does: MariaDB shuts down cleanly and never needs a crash recovery.
TEST_F(StackTest, StartOnARunningStackTakesItOverAndShutsTheDatabaseDownCleanly) {
    AddSite("site.test");
    Set("main", "mysql_driver", "MariaDB-10.11");
    // The server's log of the run before stays to be read (clearlogs is a setting of init.ini).
    ASSERT_TRUE(WriteIniString(root.Path("userdata/init.ini"), "main", "clearlogs", "0"));
    for (int start = 1; start <= 2; ++start) {
        CommandResult started = Ctl("start");
        ASSERT_EQ(started.status, 0) << started.out << Log();
    }
    KillPanels();
    CommandResult started = Ctl("start");
    ASSERT_EQ(started.status, 0) << started.out << Log();
    EXPECT_NE(test::ReadFile("/etc/hosts").find("site.test"), std::string::npos);
    EXPECT_EQ(Get("http://site.test:8080/"), "static site.test\n");
    const std::string mariadb = test::ReadFile(root.Path("userdata/logs/MariaDB-10.11_error.log"));
    EXPECT_NE(mariadb.find("Shutdown complete"), std::string::npos) << mariadb;
    EXPECT_EQ(mariadb.find("crash recovery"), std::string::npos) << mariadb;
}

// A setting the start cannot use: the start says which and leaves nothing running; a stop ends
// everything even when the profile was damaged while the stack ran.
TEST_F(StackTest, ABadSettingFailsTheStartWithItsReasonAndTheStopEndsEverything) {
    AddSite("site.test");
    Set("main", "mysql_driver", "MariaDB-10.11");
    const std::string profile = root.Path("userdata/profiles/Default.ini");
    const std::string init = root.Path("userdata/init.ini");
    const std::string good = test::ReadFile(profile), goodInit = test::ReadFile(init);
    auto without = [&](const std::string& from, const std::string& to) {
        std::size_t a = good.find(from), b = good.find(to, a);
        return good.substr(0, a) + good.substr(b);
    };
    struct Case {
        const char* name;
        const std::string& file;
        std::string content;
        const char* reason;
    } cases[] = {
        {"start=abc", profile, ReplaceAll(good, "start=20", "start=abc"), "start"},
        {"no [ports]", profile, without("[ports]", "[ftp]"), "[ports]"},
        {"no mysqlport", profile, without("mysqlport=", "postgresqlport="), "mysqlport"},
        {"balloon=yes", profile, ReplaceAll(good, "balloon=1", "balloon=yes"), "balloon"},
        {"garbage init.ini", init, std::string("\x01\xff\xfe[main\nlang\x01=\n\xff\xff"),
         "init.ini"},
    };
    auto restore = [&] {
        std::ofstream(profile, std::ios::trunc) << good;
        std::ofstream(init, std::ios::trunc) << goodInit;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.content, c.file == init ? goodInit : good);
        std::ofstream(c.file, std::ios::trunc | std::ios::binary) << c.content;
        CommandResult started = Ctl("start");
        EXPECT_NE(started.status, 0) << started.out;
        EXPECT_NE(started.out.find(c.reason), std::string::npos) << started.out;
        // Found before the first launch.
        for (const char* launch : {"Starting Nginx", "Starting MariaDB"})
            EXPECT_EQ(started.out.find(launch), std::string::npos) << started.out;
        EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts);

        // The same damage while the stack runs: the stop still ends it all.
        restore();
        started = Ctl("start");
        ASSERT_EQ(started.status, 0) << started.out << Log();
        std::ofstream(c.file, std::ios::trunc | std::ios::binary) << c.content;
        Ctl("stop");
        EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts);
        restore();
    }
}

// A panel killed while its stack runs, then a profile damaged: the stop without a panel ends
// every process run from modules/ and removes the hosts section, in sentences of the language
// file.
TEST_F(StackTest, AStopAfterAKilledPanelEndsEverythingWhateverTheProfileSays) {
    AddSite("site.test");
    Set("main", "mysql_driver", "MariaDB-10.11");
    Set("main", "redisdriver", "Redis-7.0");
    const std::string profile = root.Path("userdata/profiles/Default.ini");
    const std::string good = test::ReadFile(profile);
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"no httpport", ReplaceAll(good, "httpport=8080\n", "")},
        {"a truncated file", good.substr(0, good.find("[ports]") + 4)},
        {"a driver that no longer exists",
         ReplaceAll(good, "mysql_driver=MariaDB-10.11", "mysql_driver=MySQL-0.1")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.content, good);
        std::ofstream(profile, std::ios::trunc) << good;
        CommandResult started = Ctl("start");
        ASSERT_EQ(started.status, 0) << started.out << Log();
        ASSERT_NE(test::ReadFile("/etc/hosts"), userHosts);
        KillPanels();
        std::ofstream(profile, std::ios::trunc | std::ios::binary) << c.content;

        CommandResult stopped = Ctl("stop");
        EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{}) << stopped.out;
        EXPECT_EQ(test::ReadFile("/etc/hosts"), userHosts) << stopped.out;
        EXPECT_NE(stopped.out.find("Stopping the servers"), std::string::npos) << stopped.out;
        for (std::size_t at = stopped.out.find("sv"); at != std::string::npos;
             at = stopped.out.find("sv", at + 1)) {
            EXPECT_FALSE(at + 2 < stopped.out.size() && std::isdigit(stopped.out[at + 2]))
                << "a language key instead of its text:\n"
                << stopped.out;
        }
    }
    std::ofstream(profile, std::ios::trunc) << good;
}

// Administrator rights are no remedy for a file nobody may write: the refusal says what is wrong.
TEST_F(StackTest, AReadOnlyHostsFileRefusesTheStartSayingWhy) {
    if (geteuid() != 0) GTEST_SKIP() << "the panel has administrator rights only as root";
    AddSite("site.test");
    struct stat hosts {};
    ASSERT_EQ(stat("/etc/hosts", &hosts), 0);
    ASSERT_EQ(chmod("/etc/hosts", 0444), 0);
    CommandResult started = Ctl("start");
    chmod("/etc/hosts", hosts.st_mode & 07777);
    EXPECT_NE(started.status, 0);
    EXPECT_NE(started.out.find("/etc/hosts cannot be written even with administrator rights: "
                               "nobody has the permission to write it"),
              std::string::npos)
        << started.out;
    EXPECT_EQ(started.out.find("Run the panel with administrator rights"), std::string::npos)
        << started.out;
}

// A site listed for a second PHP build (a copy of the first whose php.ini sets another time
// zone) is served by that build's own pool in every layout, its alias too, while the other sites
// keep the profile's build; the second pool comes back when it is killed.
TEST_F(StackTest, ASiteRunsOnItsOwnPhpBuildInEveryLayoutAndItsPoolIsWatched) {
    const std::string zone = "<?php echo date_default_timezone_get();";
    for (const char* site : {"a.test", "b.test"}) {
        AddSite(site);
        root.Write(std::string("domains/") + site + "/public_html/zone.php", zone);
    }
    fs::copy(root.Path("modules/php/PHP-8.2"), root.Path("modules/php/PHP-8.2-b"),
             fs::copy_options::recursive);
    root.Write("userdata/config/PHP-8.2-b_php.ini",
               test::ReadFile(root.Path("userdata/config/PHP-8.2_php.ini")) +
                   "\ndate.timezone = Pacific/Auckland\n");
    root.Write("userdata/profiles/Default_sitephp.txt", "b.test;PHP-8.2-b\n");
    root.Write("userdata/profiles/Default_aliases.txt", "alias.test;b.test\n");
    const std::string second = root.Path("modules/php/PHP-8.2-b/php-cgi");

    for (const char* layout : {"Nginx-1.22", "Apache_2.4", "Apache_2.4+Nginx-1.22"}) {
        SCOPED_TRACE(layout);
        Set("main", "httpdriver", layout);
        CommandResult started = Ctl("start");
        ASSERT_EQ(started.status, 0) << started.out << Log();
        EXPECT_EQ(Get("http://a.test:8080/zone.php"), "UTC");
        // The start waits for the profile's pool only; the sites' pools bind as they start.
        EXPECT_TRUE(
            WaitFor(20, [&] { return Get("http://b.test:8080/zone.php") == "Pacific/Auckland"; }))
            << Get("http://b.test:8080/zone.php") << Log();
        EXPECT_EQ(Get("http://alias.test:8080/zone.php"), "Pacific/Auckland");

        RunCommand("pkill -9 -f '^" + second + "'");
        EXPECT_TRUE(WaitFor(30, [&] {
            return Log().find("Watchdog: PHP-8.2-b (port 9002)") != std::string::npos;
        })) << Log();
        // Both ports of the pool back (a tick may find one of them still closing and leave it to
        // the next), so the stop below does not meet a launch under way.
        EXPECT_TRUE(WaitForListener(9002, 30) && WaitForListener(9003, 30)) << Log();
        EXPECT_TRUE(WaitFor(30, [&] {
            return Get("http://b.test:8080/zone.php") == "Pacific/Auckland";
        })) << Log();
        CommandResult stopped = Ctl("stop");
        ASSERT_EQ(stopped.status, 0) << stopped.out;
        EXPECT_EQ(ModuleProcesses(root.Dir()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace vantorel
