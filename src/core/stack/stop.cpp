#include "core/stack/stop.h"

#include <filesystem>

#include "base/file_io.h"
#include "core/config/environment.h"
#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/processes/virtual_drive.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/hosts_section.h"
#include "core/stack/completion.h"
#include "core/stack/launch.h"
#include "core/stack/start.h"

namespace vantorel {

namespace {

// Asks a database server to shut down cleanly, but only the one found on its port under our own
// program path: a foreign program on that port is left alone.
void StopGracefully(Panel& panel, Module module, const char* portKey) {
    const std::string& port = panel.Var(portKey);
    if (!panel.PortPids.IsSet(port) || !panel.PortPaths.IsSet(port)) return;
    if (!SamePath(panel, panel.PortPaths.GetVar(port), ProgramPath(panel, panel.RootDir, module))) {
        return;
    }
    auto pid = ParseInteger(panel.PortPids.GetVar(port));
    if (pid && *pid > 0 && *pid != panel.OwnPid) {
        panel.Os.StopGracefully(static_cast<std::uint32_t>(*pid));
    }
}

bool AnyDatabaseRuns(Panel& panel) {
    SnapshotProcesses(panel, false, false, false);
    auto runs = [&](Module module) {
        return panel.PathCounts.IsSet(PathKey(panel, ProgramPath(panel, panel.RootDir, module)));
    };
    if (IsChosen(panel, Module::MySql) && runs(Module::MySql)) return true;
    if (IsChosen(panel, Module::MongoDb) && runs(Module::MongoDb)) return true;
    if (IsChosen(panel, Module::Redis) && runs(Module::Redis)) return true;
    if (IsChosen(panel, Module::PostgreSql) && !panel.ExitRequested) {
        const std::string pgCtl = PgCtlPath(panel, panel.RootDir);
        if (runs(Module::PostgreSql) || panel.PathCounts.IsSet(PathKey(panel, pgCtl))) return true;
    }
    return false;
}

void StopPostgres(Panel& panel) {
    panel.Trace("  Остановка PostgreSQL");
    const std::string pgCtl = PgCtlPath(panel, panel.Var("progdir"));
    panel.Os.Launch({pgCtl,
                     {"stop", "-W", "-D", PostgresDataFolder(panel), "-s", "-m", "fast"},
                     std::filesystem::path(pgCtl).parent_path().string(),
                     "",
                     PostgresUser(panel)});
}

void SetTemp(Panel& panel, const std::string& folder) {
    SetEnvValue(panel, "TMP", folder);
    SetEnvValue(panel, "TEMP", folder);
}

}  // namespace

void MStop(Panel& panel) {
    if (panel.PanelState != 2) return;
    panel.Host.SetCommandTimer(false);
    const std::uint64_t stopTick = panel.Os.TickCount();
    panel.PanelState = 1;
    panel.Trace("  Начало процедуры остановки");
    panel.Log("  --------------------------------------------");
    panel.Log("  " + panel.Var("sv66"));
    panel.Log("  " + panel.Var("sv67"));
    panel.Host.SetTrayImage(1);
    panel.Host.Pump();

    for (const char* hook : {"userdata/stop.sh", "userdata/post_stop.sh"})
        DeleteFile(panel.Path(hook));
    panel.WatchdogActive = false;
    panel.Host.SetWatchdogTimer(false);
    panel.Host.ShowStackLook(StackLook::Busy);
    const bool balloon = ParseBool(panel.Var("balloon")).value_or(false);
    if (balloon) panel.Host.ShowBalloon(panel.Var("sv63"), panel.Var("sv70"), false);
    SetTemp(panel, panel.Var("progdir") + "/userdata/temp");

    if (FileExists(panel.Path("userdata/stop.tpl.sh")) && !panel.ExitRequested) {
        panel.Trace("  Выполнение stop bat");
        RunBatchHook(panel, "stop", BindAddress(panel));
    }
    SnapshotProcesses(panel, true, false, false);
    if (IsChosen(panel, Module::MySql)) {
        panel.Trace("  Остановка MySQL");
        StopGracefully(panel, Module::MySql, "mysqlport");
    }
    if (IsChosen(panel, Module::Redis)) {
        const std::string& port = panel.Var("redisport");
        const std::string expected = ProgramPath(panel, panel.RootDir, Module::Redis);
        if (panel.PortPaths.IsSet(port) &&
            SamePath(panel, panel.PortPaths.GetVar(port), expected)) {
            panel.Trace(" - " + panel.PortPaths.GetVar(port) + "  Остановка Redis " + expected);
            StopGracefully(panel, Module::Redis, "redisport");
        }
    }
    if (IsChosen(panel, Module::PostgreSql) && !panel.ExitRequested) StopPostgres(panel);
    if (IsChosen(panel, Module::MongoDb)) {
        panel.Trace("  Остановка MongoDB");
        StopGracefully(panel, Module::MongoDb, "mongodbport");
    }

    panel.Trace("  Начало ожидания остановки баз данных");
    panel.WaitUntil((2 * IntSetting(panel, "start") + 1) * 500,
                    [&] { return !AnyDatabaseRuns(panel); });
    panel.Trace("  Конец ожидания");

    panel.Trace("  Убиваем незакрытые процессы");
    MakeStackModules(panel);
    KillByPaths(panel, panel.StackModules);
    WaitForStackModules(panel);
    SetTemp(panel, panel.Path("userdata/temp"));
    panel.Log("  " + panel.Var("sv68"));

    if (VirtualDriveInUse(panel)) UnmountVirtualDrive(panel);
    if (!BoolSetting(panel, "selfhosts") && panel.DomainGroups.Length() > 0) {
        panel.Trace("  Очистка HOSTS файла");
        panel.HostsWritable = IsHostsFileWritable(panel.Var("hostsfile"));
        if (panel.HostsWritable) StripHostsSection(panel);
    }
    panel.Trace("  Сброс DNS кэша");
    ApplyDnsFlushRule(panel);
    if (FileExists(panel.Path("userdata/post_stop.tpl.sh")) && !panel.ExitRequested) {
        panel.Trace("  Начало выполнения post stop");
        RunBatchHook(panel, "post_stop", BindAddress(panel));
        panel.Trace("  Конец выполнения post stop");
    }
    panel.Host.ShowStackLook(StackLook::Stopped);
    panel.PanelState = 0;
    panel.Host.SetTrayImage(0);
    panel.Log("  " + panel.Var("sv65") + ElapsedSeconds(panel, stopTick) + panel.Var("sv136"));
    if (balloon) panel.Host.ShowBalloon(panel.Var("sv63"), panel.Var("sv651"), false);
    panel.Trace("  Конец процедуры остановки");
}

}  // namespace vantorel
