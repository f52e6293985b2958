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
    const std::string key = PathKey(panel, program);
    const long long running =
        panel.PathCounts.IsSet(key) ? ParseInteger(panel.PathCounts.GetVar(key)).value_or(0) : 0;
    const long long wanted = IntSetting(panel, "cgiprocess");
    const std::string temp = panel.Settings.GetVar("progdir") + "/userdata/temp";
    if (running >= wanted) {
        panel.WatchdogBusy = false;
        return;
    }
    for (const PhpPoolProcess& process : PhpPool(panel)) {
        std::error_code ec;
        if (!panel.WatchdogActive) break;
        if (panel.PortPaths.IsSet(std::to_string(process.port)) ||
            !std::filesystem::exists(program, ec)) {
            continue;
        }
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
