#include <iostream>

#include "cli/command.h"
#include "core/config/tool_secret.h"
#include "core/modules/module_table.h"

namespace vantorel::cli {

namespace {

constexpr const char* kUsage = "usage: vantorelctl db password";

// Which superusers the password is for, by the profile's database builds.
std::string Accounts(const Panel& panel) {
    std::string accounts;
    auto add = [&](Module module, const char* account) {
        if (!IsChosen(panel, module)) return;
        if (!accounts.empty()) accounts += " and ";
        accounts += std::string(account) + " of " + panel.Settings.GetVar(DriverKey(module));
    };
    add(Module::MySql, "root");
    add(Module::PostgreSql, "postgres");
    return accounts.empty() ? "MariaDB's root and PostgreSQL's postgres" : accounts;
}

// The password goes alone to standard output, so a script can take it; what it is for goes to
// standard error.
int Db(Context& context) {
    if (context.args.size() != 1 || context.args[0] != "password") {
        std::cerr << kUsage << "\n";
        return 2;
    }
    if (!context.LoadPanel()) return 1;
    const Panel& panel = *context.panel;
    const std::optional<std::string> password = DatabasePassword(panel);
    if (!password) {
        std::cerr << "There is no database password yet: the first start with MariaDB or "
                     "PostgreSQL makes it ("
                  << DatabasePasswordFile(panel) << ")\n";
        return 1;
    }
    std::cerr << "The password of " << Accounts(panel)
              << " for logins with a password (over TCP to 127.0.0.1 or ::1):\n";
    std::cout << *password << "\n";
    return 0;
}

RegisterCommand registration("db",
                             "password: prints the password of the database superusers (MariaDB's "
                             "root, PostgreSQL's postgres)",
                             Db);

}  // namespace

}  // namespace vantorel::cli
