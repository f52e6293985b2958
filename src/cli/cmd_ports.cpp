#include <cstdio>
#include <iostream>

#include "cli/command.h"
#include "core/processes/port_check.h"
#include "core/sites/domains.h"
#include "core/sites/site_php.h"

namespace vantorel::cli {

namespace {

std::string Column(const std::string& text, std::size_t width) {
    return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// Which program holds each port the profile's modules need: what a refused start would name,
// without starting or ending anything.
int ShowPorts(Context& context) {
    if (!context.LoadPanel()) return 1;
    Panel& panel = *context.panel;
    // The sites' own PHP builds add pools of their own.
    DiscoverDomains(panel);
    ResolveSitePhp(panel);
    const std::string ours = panel.RootDir + panel.Os.Constants().pathSeparator;
    std::cout << Column("PORT", 7) << Column("SETTING", 16) << Column("STATE", 8)
              << Column("PID", 8) << "PROGRAM\n";
    for (const NeededPort& needed : NeededPorts(panel)) {
        if (!needed.number) {
            std::cout << Column("-", 7) << Column(needed.setting, 16) << Column("invalid", 8)
                      << Column("-", 8) << "\"" << needed.value << "\" is not a port number\n";
            continue;
        }
        SnapshotProcesses(panel, true, *needed.number == 53, true);
        const std::string port = std::to_string(*needed.number);
        std::cout << Column(port, 7) << Column(needed.setting, 16);
        if (panel.PortPids.IsSet(port)) {
            const std::string path =
                panel.PortPaths.IsSet(port) ? panel.PortPaths.GetVar(port) : "";
            std::cout << Column("used", 8) << Column(panel.PortPids.GetVar(port), 8) << path
                      << (path.rfind(ours, 0) == 0 ? "  (this root)" : "") << "\n";
        } else if (CheckPortFree(panel, port)) {
            std::cout << "free\n";
        } else {
            // Held on another address, or by a process this user cannot see.
            std::cout << Column("busy", 8) << Column("?", 8) << "(owner not visible)\n";
        }
    }
    return 0;
}

RegisterCommand registration("ports", "show which program holds each port the profile needs",
                             ShowPorts);

}  // namespace

}  // namespace vantorel::cli
