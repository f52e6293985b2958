/*
 * Keeps the modules of the running stack alive between ticks. Each WatchdogTick takes a process
 * snapshot and gets or builds the record for the current start. For every attended module it
 * either notes the pid it found or, through Ended, counts an end and launches the module again or
 * gives it up. The record lives on the panel as Watched, keyed by StartTick, which TrayImage also
 * checks.
 */
#include "core/stack/watchdog.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/site_php.h"
#include "core/stack/launch.h"

namespace vantorel {

namespace {

// The record of the current start, made at the first tick after it: the modules that start
// launched, under the settings it ran on.
WatchdogRecord& RecordFor(Panel& panel) {
    // The record is reused while it belongs to the current start. A new StartTick makes a fresh
    // one, so given-up marks and end counts do not carry over.
    if (panel.Watched && panel.Watched->startTick == panel.StartTick) return *panel.Watched;
    auto record = std::make_shared<WatchdogRecord>();
    record->startTick = panel.StartTick;
    record->madeTick = panel.Os.TickCount();
    for (Module module : LaunchedModules(panel)) {
        // Each module gets one item with port 0, except the PHP CGI pool, which gets one item per
        // pool port. An item is marked awaited when a site's own pool uses that port.
        std::vector<int> ports = {0};
        if (module == Module::PhpCgi) {
            ports.clear();
            for (const PhpPoolProcess& process : AllPhpPools(panel))
                ports.push_back(process.port);
        }
        const std::vector<PhpPoolProcess> sitePools = SitePhpPools(panel);
        for (int port : ports) {
            AttendedModule item;
            item.module = module;
            item.poolPort = port;
            item.awaited =
                module == Module::PhpCgi &&
                std::any_of(sitePools.begin(), sitePools.end(),
                            [&](const PhpPoolProcess& pool) { return pool.port == port; });
            record->modules.push_back(item);
        }
    }
    panel.Watched = record;
    return *record;
}

std::uint32_t PidIn(const TAssocArray& table, const std::string& key) {
    if (!table.IsSet(key)) return 0;
    return static_cast<std::uint32_t>(ParseInteger(table.GetVar(key)).value_or(0));
}

// The module's running process (0 when it cannot be told); nullopt when none runs. A pool port
// counts as long as anybody holds it: one held by another program is left alone. PostgreSQL's
// control program runs in the server's stead while it brings the server up.
std::optional<std::uint32_t> RunningPid(const Panel& panel, const AttendedModule& item) {
    if (item.module == Module::PhpCgi) {
        const std::string port = std::to_string(item.poolPort);
        // For a pool port any holder counts, whoever it is; the pid may still be 0 when PortPids
        // lacks the port.
        if (!panel.PortPaths.IsSet(port)) return std::nullopt;
        return PidIn(panel.PortPids, port);
    }
    std::vector<std::string> programs = {ProgramPath(panel, panel.RootDir, item.module)};
    // PostgreSQL counts as running while either its server or pg_ctl is seen, checked in that
    // order.
    if (item.module == Module::PostgreSql) programs.push_back(PgCtlPath(panel, panel.RootDir));
    for (const std::string& program : programs) {
        const std::string key = PathKey(panel, program);
        if (panel.PathPids.IsSet(key)) return PidIn(panel.PathPids, key);
    }
    return std::nullopt;
}

std::string ModuleName(const Panel& panel, const AttendedModule& item) {
    switch (item.module) {
        case Module::Ftp:
            return "FTP Server";
        case Module::Cron:
            return "Cron Server";
        case Module::PhpCgi:
            for (const PhpPoolProcess& process : AllPhpPools(panel)) {
                if (process.port == item.poolPort) {
                    return process.build + " (port " + std::to_string(item.poolPort) + ")";
                }
            }
            break;
        case Module::Nginx:
            if (HttpLayoutOf(panel.Var("httpdriver")) == HttpLayout::ApacheBehindNginx) {
                return panel.Var("httpdriver") + " (Nginx)";
            }
            break;
        default:
            break;
    }
    return panel.Var(DriverKey(item.module));
}

// A module found gone: started again, or given up when it keeps ending.
void Ended(Panel& panel, AttendedModule& item) {
    const std::uint64_t now = panel.Os.TickCount();
    // Ends older than the window are dropped before this one is added. With ends at 0, 30, 60 and
    // 90 s, a fifth at 100 s makes five within 120 s, so the module is given up. Had the fifth
    // come at 125 s, the one at 0 would be dropped and it would start again.
    while (!item.ends.empty() && now - item.ends.front() >= kGiveUpWindowMs)
        item.ends.pop_front();
    item.ends.push_back(now);
    const std::string name = ModuleName(panel, item);
    const std::string which = item.pid ? " (pid " + std::to_string(item.pid) + ")" : "";
    item.pid = 0;
    if (item.ends.size() >= kGiveUpEnds) {
        item.givenUp = true;
        const std::string line =
            Phrase(panel, "log_given_up",
                   "{1} ended {2} times within {3} minutes; it is given up and stays stopped "
                   "until the next start",
                   {name, std::to_string(kGiveUpEnds), std::to_string(kGiveUpWindowMs / 60000)});
        panel.Log("  " + Phrase(panel, "log_watchdog", "Watchdog: {1}", {line}));
        panel.Host.ShowBalloon(panel.Title, line, true);
        panel.Host.SetTrayImage(TrayImage(panel));
        return;
    }
    panel.Log("  " + Phrase(panel, "log_watchdog", "Watchdog: {1}",
                            {Phrase(panel, "log_gone",
                                    "{1} is gone (how it ended is unknown: it runs detached from "
                                    "the panel); starting it again",
                                    {name + which})}));
    // The launch runs with TMP and TEMP on the progdir setting's temp folder. They are set back
    // afterwards even when the launch throws, since the throw is caught first.
    const std::string temp = panel.Var("progdir") + "/userdata/temp";
    SetEnvValue(panel, "TMP", temp);
    SetEnvValue(panel, "TEMP", temp);
    // A launch that throws (a file it cannot read or write) costs this attempt, not the panel.
    try {
        if (item.module == Module::PhpCgi) {
            for (const PhpPoolProcess& process : AllPhpPools(panel)) {
                if (process.port == item.poolPort) LaunchPoolProcess(panel, process);
            }
        } else {
            LaunchModule(panel, item.module);
        }
    } catch (const std::exception& error) {
        panel.Log("  " + std::string(error.what()));
    }
    SetEnvValue(panel, "TMP", panel.Path("userdata/temp"));
    SetEnvValue(panel, "TEMP", panel.Path("userdata/temp"));
}

}  // namespace

void WatchdogTick(Panel& panel) {
    // Ticks do nothing unless the stack runs (state 2) and the watchdog is on. WatchdogBusy keeps
    // a second tick from starting while one is under way.
    if (!panel.WatchdogActive || panel.WatchdogBusy || panel.PanelState != 2) return;
    panel.WatchdogBusy = true;
    // With `ip` "*" the pool listens on 127.0.0.1, which only these tables keep.
    SnapshotProcesses(panel, true, true, false);
    WatchdogRecord& record = RecordFor(panel);
    // Same limit as the start's wait: the default 30 s gives (2*30+1)*500 = 30500 ms. An awaited
    // site pool not seen by then is counted as ended.
    const auto startLimit = static_cast<std::uint64_t>(
        (2 * ParseInteger(SettingText(panel, "start")).value_or(30) + 1) * 500);
    for (AttendedModule& item : record.modules) {
        // The watchdog may be switched off part-way through a tick; the remaining items are then
        // left alone.
        if (!panel.WatchdogActive) break;
        if (item.givenUp) continue;
        if (const std::optional<std::uint32_t> pid = RunningPid(panel, item)) {
            item.pid = *pid;
            item.awaited = false;
        } else if (!item.awaited || panel.Os.TickCount() - record.madeTick >= startLimit) {
            item.awaited = false;
            Ended(panel, item);
        }
    }
    panel.WatchdogBusy = false;
}

int TrayImage(const Panel& panel) {
    // A record from an earlier start says nothing about this one, so the plain state is shown.
    if (panel.PanelState != 2 || !panel.Watched || panel.Watched->startTick != panel.StartTick) {
        return panel.PanelState;
    }
    const auto& modules = panel.Watched->modules;
    const bool givenUp = std::any_of(modules.begin(), modules.end(),
                                     [](const AttendedModule& item) { return item.givenUp; });
    return givenUp ? 1 : 2;
}

}  // namespace vantorel
