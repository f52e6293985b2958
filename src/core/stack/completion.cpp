#include "core/stack/completion.h"

#include <charconv>

#include "base/file_io.h"
#include "core/config/environment.h"
#include "core/config/http_config.h"
#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/stack/database_ready.h"
#include "core/stack/stop.h"

namespace vantorel {

namespace {

// One module the check waits for.
struct Pending {
    Module module;
    const char* portKey;  // nullptr: no port, the process must run (cron)
    bool pending;
    bool freshDnsTables;  // looked up in the tables taken with the DNS port and the pool address
};

bool OwnsPort(Panel& panel, const std::string& port, std::initializer_list<Module> modules) {
    if (!panel.PortPaths.IsSet(port)) return false;
    const std::string& owner = panel.PortPaths.GetVar(port);
    for (Module module : modules) {
        if (SamePath(panel, owner, ProgramPath(panel, panel.RootDir, module))) return true;
    }
    return false;
}

bool CameUp(Panel& panel, const Pending& item) {
    switch (item.module) {
        case Module::Cron:
            return panel.PathPids.IsSet(
                PathKey(panel, ProgramPath(panel, panel.RootDir, Module::Cron)));
        case Module::Dns:
            return OwnsPort(panel, "53", {Module::Dns});
        case Module::Apache:
            return OwnsPort(panel, panel.Settings.GetVar("httpport"),
                            {Module::Apache, Module::Nginx});
        default:
            return OwnsPort(panel, panel.Settings.GetVar(item.portKey), {item.module}) &&
                   AcceptsClients(panel, item.module);
    }
}

std::vector<Pending> PendingModules(const Panel& panel) {
    const TAssocArray& s = panel.Settings;
    const bool ftp = FtpReady(panel);
    const bool cron = FileExists(ProgramPath(panel, panel.RootDir, Module::Cron)) &&
                      FileExists(panel.Path("modules/cron/cron.tab"));
    const bool http = s.GetVar("httpdriver") != "none";
    return {
        {Module::Apache, "httpport", http, false},
        {Module::PhpCgi, "phpport", http && !ContainsNoCase(s.GetVar("httpdriver"), "Apache"),
         true},
        {Module::MySql, "mysqlport", IsChosen(panel, Module::MySql), false},
        {Module::PostgreSql, "postgresqlport", IsChosen(panel, Module::PostgreSql), false},
        {Module::MongoDb, "mongodbport", IsChosen(panel, Module::MongoDb), false},
        {Module::Memcached, "memcacheport", IsChosen(panel, Module::Memcached), false},
        {Module::Redis, "redisport", IsChosen(panel, Module::Redis), false},
        {Module::Dns, nullptr, IsChosen(panel, Module::Dns), true},
        {Module::Ftp, "ftpport", ftp, false},
        {Module::Cron, nullptr, cron, false},
    };
}

}  // namespace

std::string ElapsedSeconds(const Panel& panel, std::uint64_t since) {
    double seconds = static_cast<double>(panel.Os.TickCount() - since) / 1000.0;
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, result.ptr);
}

std::vector<Module> LaunchCheck(Panel& panel) {
    std::vector<Pending> items = PendingModules(panel);
    panel.Log("  " + panel.Settings.GetVar("sv104"));
    auto anyPending = [&](bool freshDnsTables) {
        for (const Pending& item : items) {
            if (item.pending && item.freshDnsTables == freshDnsTables) return true;
        }
        return false;
    };
    auto look = [&](bool onlyFresh) {
        for (Pending& item : items) {
            if (item.pending && (!onlyFresh || item.freshDnsTables)) {
                item.pending = !CameUp(panel, item);
            }
        }
    };
    // The limit is the 2 x `start` + 1 half-second passes; within it the panel looks as often as
    // it can, so the start ends as soon as the last module is up.
    panel.WaitUntil((2 * IntSetting(panel, "start") + 1) * 500, [&] {
        SnapshotProcesses(panel, true, false, false);
        if (panel.DebugTrace) {
            panel.DumpMap(panel.PortPaths, "Port2way");
            panel.DumpMap(panel.PidPorts, "Pid2port");
            panel.DumpMap(panel.PidPaths, "Pid2way");
        }
        // The PHP pool and DNS owning their port in the plain tables are up for sure; only while
        // they are not is a second snapshot taken with the DNS port and the pool's address (with
        // `ip` "*" the pool listens on 127.0.0.1, which the plain tables leave out). The plain
        // tables are then restored for whoever reads them next.
        look(false);
        if (anyPending(true)) {
            SnapshotProcesses(panel, true, true, false);
            look(true);
            SnapshotProcesses(panel, true, false, false);
        }
        return !anyPending(false) && !anyPending(true);
    });
    std::vector<Module> failed;
    for (const Pending& item : items) {
        if (item.pending) failed.push_back(item.module);
    }
    return failed;
}

void CompleteStart(Panel& panel) {
    const TAssocArray& s = panel.Settings;
    std::vector<Module> failed = LaunchCheck(panel);
    if (!failed.empty()) {
        const std::string prefix = "  " + s.GetVar("sv106") + " ";
        const bool httpFailed = failed.front() == Module::Apache;
        for (Module module : failed) {
            if (module == Module::PhpCgi && httpFailed) continue;
            if (module == Module::Ftp) {
                panel.Log(prefix + "FTP Server");
            } else if (module == Module::Cron) {
                panel.Log(prefix + "Cron Server");
            } else {
                panel.Log(prefix + s.GetVar(DriverKey(module)));
            }
        }
        panel.Log("  " + s.GetVar("sv74"));
        panel.PanelState = 2;
        MStop(panel);
        return;
    }
    panel.Trace("  Выполнение start bat");
    RunBatchHook(panel, "start", BindAddress(panel));
    if (WatchdogWanted(panel)) {
        panel.WatchdogActive = true;
        panel.Host.SetWatchdogTimer(true);
    }
    panel.Host.ShowStackLook(StackLook::Running);
    SetEnvValue(panel, "TMP", panel.Path("userdata/temp"));
    SetEnvValue(panel, "TEMP", panel.Path("userdata/temp"));
    panel.Log("  " + s.GetVar("sv105") + ElapsedSeconds(panel, panel.StartTick) +
              s.GetVar("sv136"));
    if (BoolSetting(panel, "balloon"))
        panel.Host.ShowBalloon(s.GetVar("sv62"), s.GetVar("sv1051"), false);
    panel.PanelState = 2;
    panel.Host.SetTrayImage(2);
}

bool WatchdogWanted(const Panel& panel) {
    return !BoolSetting(panel, "debugmode");
}

void RunAutostartList(Panel& panel) {
    auto list =
        ReadWholeFile(panel.Path("userdata/profiles/" + panel.ProfileName + "_autostart.txt"));
    if (!list || Trim(*list).empty()) return;
    panel.Trace("  Выполнение списка автозагрузки");
    for (const std::string& line : Split('\n', *list)) {
        std::string target = SubstitutePlaceholders(panel, Trim(line), "", false);
        if (target.empty() || !FileExists(target)) continue;
        panel.Os.OpenDocument(target, "");
    }
}

}  // namespace vantorel
