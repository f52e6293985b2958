/*
 * Asks this root folder's database servers to shut down and reports whether any still runs. MySQL,
 * Redis and MongoDB are signalled through StopGracefully, which takes the port from the settings
 * and the owning pid and program path from the panel's port tables. AskDatabasesToStop reads those
 * tables as the last snapshot left them, so a snapshot has to come first. PostgreSQL is stopped
 * through pg_ctl, run as PostgreSQL's user. AnyDatabaseRuns takes its own fresh snapshot and looks
 * the programs up by path.
 */
#include "core/stack/database_stop.h"

#include <filesystem>

#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"

namespace vantorel {

namespace {

// A port setting that cannot be read names no port: the server is then left to the kill.
void StopGracefully(Panel& panel, Module module, const char* portKey) {
    const std::string port = SettingText(panel, portKey);
    // Without both a pid and a path for the port there is nothing to match, so nothing is
    // signalled.
    if (port.empty() || !panel.PortPids.IsSet(port) || !panel.PortPaths.IsSet(port)) return;
    if (!SamePath(panel, panel.PortPaths.GetVar(port), ProgramPath(panel, panel.RootDir, module))) {
        return;
    }
    auto pid = ParseInteger(panel.PortPids.GetVar(port));
    // A zero, negative or unreadable pid, or the panel's own, is never signalled.
    if (pid && *pid > 0 && *pid != panel.OwnPid) {
        panel.Os.StopGracefully(static_cast<std::uint32_t>(*pid));
    }
}

void StopPostgres(Panel& panel) {
    panel.Trace("  Остановка PostgreSQL");
    const std::string pgCtl = PgCtlPath(panel, panel.Var("progdir"));
    // -W returns without waiting for the shutdown, and -m fast ends client sessions rather than
    // waiting for them.
    panel.Os.Launch({pgCtl,
                     {"stop", "-W", "-D", PostgresDataFolder(panel), "-s", "-m", "fast"},
                     std::filesystem::path(pgCtl).parent_path().string(),
                     "",
                     PostgresUser(panel)});
}

}  // namespace

void AskDatabasesToStop(Panel& panel, bool withPostgres) {
    if (IsChosen(panel, Module::MySql)) {
        panel.Trace("  Остановка MySQL");
        StopGracefully(panel, Module::MySql, "mysqlport");
    }
    if (IsChosen(panel, Module::Redis)) {
        const std::string port = SettingText(panel, "redisport");
        const std::string expected = ProgramPath(panel, panel.RootDir, Module::Redis);
        // Checked here as well as in StopGracefully so the trace line is written only for a Redis
        // of this root folder.
        if (panel.PortPaths.IsSet(port) &&
            SamePath(panel, panel.PortPaths.GetVar(port), expected)) {
            panel.Trace(" - " + panel.PortPaths.GetVar(port) + "  Остановка Redis " + expected);
            StopGracefully(panel, Module::Redis, "redisport");
        }
    }
    if (IsChosen(panel, Module::PostgreSql) && withPostgres) StopPostgres(panel);
    if (IsChosen(panel, Module::MongoDb)) {
        panel.Trace("  Остановка MongoDB");
        StopGracefully(panel, Module::MongoDb, "mongodbport");
    }
}

bool AnyDatabaseRuns(Panel& panel, bool withPostgres) {
    // The snapshot refills PathCounts, so a server that has stopped since the last one is no
    // longer counted.
    SnapshotProcesses(panel, false, false, false);
    auto runs = [&](Module module) {
        return panel.PathCounts.IsSet(PathKey(panel, ProgramPath(panel, panel.RootDir, module)));
    };
    if (IsChosen(panel, Module::MySql) && runs(Module::MySql)) return true;
    if (IsChosen(panel, Module::MongoDb) && runs(Module::MongoDb)) return true;
    if (IsChosen(panel, Module::Redis) && runs(Module::Redis)) return true;
    if (IsChosen(panel, Module::PostgreSql) && withPostgres) {
        const std::string pgCtl = PgCtlPath(panel, panel.RootDir);
        // A pg_ctl still running counts, since the stop launched without waiting may still be at
        // work.
        if (runs(Module::PostgreSql) || panel.PathCounts.IsSet(PathKey(panel, pgCtl))) return true;
    }
    return false;
}

}  // namespace vantorel
