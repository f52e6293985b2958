#include "core/stack/database_password.h"

#include <optional>
#include <vector>

#include "base/file_io.h"
#include "core/config/tool_secret.h"
#include "core/modules/module_table.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "platform/crypto.h"

namespace vantorel {

namespace {

// Both lie in the data folder they describe, so a data folder made anew (or copied in from
// elsewhere) is never taken for one that has the password.
constexpr const char* kSignName = "vantorel-password.sha256";
constexpr const char* kScriptName = "vantorel-password.sql";

std::string DigestHex(const std::string& text) {
    const char* digits = "0123456789abcdef";
    std::string hex;
    for (std::uint8_t byte : Sha256Digest(text)) {
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    return hex;
}

// One server's superuser: the script that gives it the password, and the clients that may run
// it, tried in this order until one succeeds.
struct Superuser {
    Module module;
    std::string account;
    std::string driver;
    std::string runAs;
    std::string script;
    std::vector<LaunchOptions> clients;
};

// The general query log keeps every statement, and PostgreSQL logs a failed one: the password
// stays out of both.
std::string MariaDbScript(const std::string& owner, const std::string& password) {
    const std::string self = MariaDbLiteral(owner) + "@'localhost'";
    const std::string secret = MariaDbLiteral(password);
    std::string script = "SET SESSION sql_log_off = 1;\nCREATE USER IF NOT EXISTS " + self +
                         " IDENTIFIED VIA unix_socket;\nGRANT ALL PRIVILEGES ON *.* TO " + self +
                         " WITH GRANT OPTION;\n";
    // An IDENTIFIED clause belongs to the one account before it, so each gets its own.
    for (const char* host : {"localhost", "127.0.0.1", "::1"}) {
        const std::string root = "'root'@'" + std::string(host) + "'";
        const std::string how =
            host == std::string_view("localhost")
                ? "VIA unix_socket OR mysql_native_password USING PASSWORD(" + secret + ")"
                : "BY " + secret;
        script += "CREATE USER IF NOT EXISTS " + root + ";\nALTER USER " + root + " IDENTIFIED " +
                  how + ";\nGRANT ALL PRIVILEGES ON *.* TO " + root + " WITH GRANT OPTION;\n";
    }
    return script;
}

std::string PostgresScript(const std::string& password) {
    return "SET log_statement = 'none';\nSET log_min_error_statement = 'panic';\n"
           "ALTER ROLE postgres PASSWORD " +
           PostgresLiteral(password) + ";\n";
}

std::string InBuild(const Panel& panel, Module module, const char* program) {
    const char sep = panel.Os.Constants().pathSeparator;
    return BuildFolder(panel, panel.Var("progdir"), module) + sep + "bin" + sep + program +
           panel.Os.Constants().exeSuffix;
}

// A data folder made by this panel's installer has an account of the owner's (fresh), one made
// before has a root without a password: the owner is asked first, as every later start finds it.
Superuser MariaDb(const Panel& panel, const std::string& password) {
    const std::string& driver = panel.Var("mysql_driver");
    const std::string runAs = WebUser(panel);
    const std::string owner = SystemUserName(panel, runAs);
    const std::string build = BuildFolder(panel, panel.Var("progdir"), Module::MySql);
    const std::string script = ProgPath(panel, "userdata/" + driver + "/" + kScriptName);
    Superuser superuser{Module::MySql, "root", driver, runAs, MariaDbScript(owner, password), {}};
    std::vector<std::string> accounts = {owner};
    if (owner != "root") accounts.push_back("root");
    for (const std::string& account : accounts) {
        superuser.clients.push_back(
            {InBuild(panel, Module::MySql, "mariadb"),
             {"--defaults-file=" + ProgPath(panel, "modules/database/" + driver + "/my.ini"),
              "--protocol=socket", "--user=" + account, "--connect-timeout=10", "--batch",
              "--execute=source " + script},
             build,
             // The owner's try fails on a data folder made before: only the last try's words
             // tell what went wrong.
             account == accounts.back() ? ModuleLogFile(panel, Module::MySql) : "",
             runAs});
    }
    return superuser;
}

Superuser Postgres(const Panel& panel, const std::string& password) {
    const std::string& driver = panel.Var("pg_driver");
    const std::string runAs = PostgresUser(panel);
    return {Module::PostgreSql,
            "postgres",
            driver,
            runAs,
            PostgresScript(password),
            {{InBuild(panel, Module::PostgreSql, "psql"),
              {"-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", PostgresDataFolder(panel), "-p",
               panel.Var("postgresqlport"), "-U", "postgres", "-d", "postgres", "-f",
               ProgPath(panel, "userdata/" + driver + "/" + kScriptName)},
              BuildFolder(panel, panel.Var("progdir"), Module::PostgreSql),
              ModuleLogFile(panel, Module::PostgreSql),
              runAs}}};
}

bool RunScript(Panel& panel, const Superuser& superuser) {
    const std::string script = ProgPath(panel, "userdata/" + superuser.driver + "/" + kScriptName);
    if (!WriteFileAtomic(script, superuser.script, {}, FileAccess::OwnerOnly)) return false;
    // Written by a panel that is root for a server that is not: it becomes the server's user's.
    if (!superuser.runAs.empty()) {
        panel.Os.HandOver(ProgPath(panel, "userdata"), superuser.driver + "/" + kScriptName,
                          superuser.runAs, HandOverDepth::Self);
    }
    bool done = false;
    for (const LaunchOptions& client : superuser.clients) {
        if (FileExists(client.program) && panel.Os.RunAndWait(client) == 0) {
            done = true;
            break;
        }
    }
    DeleteFile(script);
    return done;
}

void GiveOne(Panel& panel, const Superuser& superuser, const std::string& digest) {
    const std::string sign = ProgPath(panel, "userdata/" + superuser.driver + "/" + kSignName);
    if (Trim(ReadWholeFile(sign).value_or("")) == digest) return;
    if (RunScript(panel, superuser) &&
        WriteFileAtomic(sign, digest + "\n", {}, FileAccess::OwnerOnly)) {
        panel.Log("  " + Phrase(panel, "log_db_password_set",
                                "{1}: {2} now logs in with the root folder's password "
                                "(vantorelctl db password)",
                                {superuser.driver, superuser.account}));
        return;
    }
    panel.Log("  " + Phrase(panel, "log_db_password_failed",
                            "{1}: {2} could not be given the root folder's password (the client's "
                            "words are in {3}); the next start tries again",
                            {superuser.driver, superuser.account,
                             ModuleLogFile(panel, superuser.module)}));
}

}  // namespace

std::string SystemUserName(const Panel& panel, const std::string& runAsUser) {
    const std::optional<UserAccount> account = panel.Os.Account(runAsUser);
    return account ? account->name : runAsUser;
}

std::string MariaDbLiteral(const std::string& text) {
    return "'" + ReplaceAll(ReplaceAll(text, "\\", "\\\\"), "'", "''") + "'";
}

std::string PostgresLiteral(const std::string& text) {
    return "'" + ReplaceAll(text, "'", "''") + "'";
}

void GiveSuperusersThePassword(Panel& panel) {
    const bool mariaDb = IsChosen(panel, Module::MySql);
    const bool postgres = IsChosen(panel, Module::PostgreSql);
    if (!mariaDb && !postgres) return;
    const std::string password = KeepDatabasePassword(panel);
    const std::string digest = DigestHex(password);
    if (mariaDb) GiveOne(panel, MariaDb(panel, password), digest);
    if (postgres) GiveOne(panel, Postgres(panel, password), digest);
}

}  // namespace vantorel
