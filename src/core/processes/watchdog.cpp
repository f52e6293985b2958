#include "core/processes/watchdog.h"

#include <algorithm>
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
    const std::string temp = panel.Settings.GetVar("progdir") + "/userdata/temp";
    // Counted by port rather than by process: each pool port has a master and its children.
    auto served = [&](const PhpPoolProcess& process) {
        return panel.PortPaths.IsSet(std::to_string(process.port));
    };
    const std::vector<PhpPoolProcess> pool = PhpPool(panel);
    if (std::all_of(pool.begin(), pool.end(), served)) {
        panel.WatchdogBusy = false;
        return;
    }
    for (const PhpPoolProcess& process : pool) {
        std::error_code ec;
        if (!panel.WatchdogActive) break;
        if (served(process) || !std::filesystem::exists(program, ec)) continue;
        SetEnvValue(panel, "TMP", temp);
        SetEnvValue(panel, "TEMP", temp);
        panel.Os.Launch(process.launch);
        SetEnvValue(panel, "TMP", panel.Path("userdata/temp"));
        SetEnvValue(panel, "TEMP", panel.Path("userdata/temp"));
        panel.SleepS(1, 10);
    }
    panel.WatchdogBusy = false;
}

}  // namespace vantorel
