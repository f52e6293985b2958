#include <iostream>

#include "cli/command.h"
#include "core/sites/domains.h"
#include "core/sites/site_php.h"
#include "core/stack/start.h"

namespace vantorel::cli {

namespace {

// Writes every configuration file exactly as a start would, and launches nothing, so a user can
// read or validate what the next start will use.
int WriteConfig(Context& context) {
    if (!context.LoadPanel()) return 1;
    Panel& panel = *context.panel;
    DiscoverDomains(panel);
    for (const std::string& note : ResolveSitePhp(panel)) {
        panel.Log("  " + note);
        std::cerr << note << "\n";
    }
    WriteConfiguration(panel);
    std::cout << "configuration written for " << panel.MenuDomains.size()
              << " domains; see userdata/logs/main.log for the files\n";
    return 0;
}

RegisterCommand config("config", "write every configuration file as a start would; launch nothing",
                       WriteConfig);

}  // namespace

}  // namespace vantorel::cli
