/*
 * Handles the ssl command. It accepts exactly one of trust, untrust or status, loads the panel,
 * and works on the root folder's local certificate authority through a platform trust store that
 * logs to userdata/logs/ssl.log. trust first makes the authority when needed. status prints the
 * authority file and id, the https setting and each trust place. trust and untrust print the
 * store's report lines and exit 1 when the store reports failure.
 */
#include <iostream>

#include "cli/command.h"
#include "core/config/certificates.h"
#include "platform/trust_store.h"

namespace vantorel::cli {

namespace {

constexpr const char* kUsage = "usage: vantorelctl ssl trust|untrust|status";

int Ssl(Context& context) {
    // No argument gives an empty action, which fails the check below and prints the usage.
    const std::string action = context.args.empty() ? "" : context.args[0];
    if ((action != "trust" && action != "untrust" && action != "status") ||
        context.args.size() > 1) {
        std::cerr << kUsage << "\n";
        // Exit 2 is the usage status. It is checked before the panel is loaded, so a bad call does
        // not touch the root folder.
        return 2;
    }
    if (!context.LoadPanel()) return 1;
    Panel& panel = *context.panel;
    if (action == "trust" && !EnsureAuthority(panel)) {
        std::cerr << "The local certificate authority could not be made: see "
                  << panel.Path("userdata/logs/main.log") << "\n";
        return 1;
    }
    // An empty id means there is no authority; status prints its trust places only when there is
    // one, and untrust stops before the store is asked.
    const std::string id = AuthorityId(panel);
    std::unique_ptr<TrustStore> store =
        MakeTrustStore(context.os, panel.Path("userdata/logs/ssl.log"));
    if (action == "status") {
        std::cout << "authority: "
                  << (id.empty() ? "none yet (made at the first start with https=1, or by "
                                   "'vantorelctl ssl trust')"
                                 : AuthorityFile(panel) + " (id " + id + ")")
                  << "\nhttps: " << (HttpsWanted(panel) ? "on" : "off") << " in profile "
                  << panel.ProfileName << "\n";
        if (id.empty()) return 0;
        for (const TrustPlace& place : store->Status(id))
            std::cout << (place.trusted ? "trusted      " : "not trusted  ") << place.where << "\n";
        return 0;
    }
    if (id.empty()) {
        std::cout << "There is no local certificate authority: nothing to untrust\n";
        return 0;
    }
    std::vector<std::string> report;
    // Only trust needs the authority file; untrust goes by the id alone.
    const bool ok = action == "trust" ? store->Trust(AuthorityFile(panel), id, report)
                                      : store->Untrust(id, report);
    for (const std::string& line : report)
        std::cout << line << "\n";
    if (action == "trust" && ok) {
        std::cout << "Browsers that are running read the change after a restart.\n";
    }
    return ok ? 0 : 1;
}

RegisterCommand registration("ssl",
                             "trust|untrust|status: the root folder's certificate authority in "
                             "the system's and the browsers' trust stores",
                             Ssl);

}  // namespace

}  // namespace vantorel::cli
