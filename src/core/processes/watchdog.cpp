/*
 * Brings the php-cgi pool back to size. Each tick takes a process snapshot, then counts the pool
 * ports whose holder is the php-cgi program. While that count is below `cgiprocess`, it launches
 * the pool entry of each port that nobody holds. WatchdogBusy stops a tick from starting again
 * during its own waits. Clearing WatchdogActive ends the launches partway through.
 */
#include "core/processes/watchdog.h"

#include <filesystem>

#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

void WatchdogTick(Panel& panel) {
    if (!panel.WatchdogActive || panel.WatchdogBusy) return;
    panel.WatchdogBusy = true;
    SnapshotProcesses(panel, true, true, false);
    const std::string program = ProgramPath(panel, panel.RootDir, Module::PhpCgi);
    const std::vector<PhpPoolProcess> pool = PhpPool(panel);
    // The pool is at full size when php-cgi holds every pool port. Counting php-cgi processes
    // would miss a dead one while another pool process runs children of its own.
    long long running = 0;
    for (const PhpPoolProcess& process : pool) {
        const std::string port = std::to_string(process.port);
        // The bool adds 0 or 1: a port counts only when its holder's path is the php-cgi program
        // itself.
        running +=
            panel.PortPaths.IsSet(port) && SamePath(panel, panel.PortPaths.GetVar(port), program);
    }
    const long long wanted = IntSetting(panel, "cgiprocess");
    const std::string temp = panel.Settings.GetVar("progdir") + "/userdata/temp";
    // For example, with `cgiprocess` 4 and three ports held, the tick goes on to launch. Every
    // exit clears WatchdogBusy.
    if (running >= wanted) {
        panel.WatchdogBusy = false;
        return;
    }
    for (const PhpPoolProcess& process : pool) {
        std::error_code ec;
        if (!panel.WatchdogActive) break;
        // A port held by any program, php-cgi or not, is skipped. A missing program skips every
        // port.
        if (panel.PortPaths.IsSet(std::to_string(process.port)) ||
            !std::filesystem::exists(program, ec)) {
            continue;
        }
        // TMP and TEMP point at the `progdir` temp folder only for the launch, then go back to the
        // panel's own userdata/temp.
        SetEnvValue(panel, "TMP", temp);
        SetEnvValue(panel, "TEMP", temp);
        panel.Os.Launch(process.launch);
        SetEnvValue(panel, "TMP", panel.Path("userdata/temp"));
        SetEnvValue(panel, "TEMP", panel.Path("userdata/temp"));
        // Each launch is followed by a pause before the next.
        panel.SleepS(1, 10);
    }
    panel.WatchdogBusy = false;
}

}  // namespace vantorel
