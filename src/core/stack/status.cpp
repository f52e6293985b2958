/*
 * Reports whether each module the current profile runs is up, by matching a fresh process snapshot
 * against the port each module should hold. StackStatus copies seven panel tables, takes its own
 * snapshot and TCP table, and walks kRows in order. It puts the copies back before returning, so
 * the returned list is its only lasting effect. AllRunning and AnyNotVisible only compare the
 * state strings it writes.
 */
#include "core/stack/status.h"

#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/text.h"

namespace vantorel {

namespace {

struct Row {
    Module module;
    const char* portKey;  // nullptr: the DNS port
};

constexpr Row kRows[] = {{Module::Nginx, "httpport"},
                         {Module::Apache, "httpport"},
                         {Module::PhpCgi, "phpport"},
                         {Module::MySql, "mysqlport"},
                         {Module::PostgreSql, "postgresqlport"},
                         {Module::MongoDb, "mongodbport"},
                         {Module::Redis, "redisport"},
                         {Module::Memcached, "memcacheport"},
                         {Module::Dns, nullptr}};

// Reads a pid stored as text; a missing key and text that does not parse both give 0.
std::uint32_t PidOf(const TAssocArray& table, const std::string& key) {
    if (!table.IsSet(key)) return 0;
    return static_cast<std::uint32_t>(ParseInteger(table.GetVar(key)).value_or(0));
}

// A port listened on by a socket no visible process holds: the system names a socket's owner
// only to that owner (and to root).
bool HeldUnseen(const std::vector<TcpRow>& rows, const std::string& port) {
    for (const TcpRow& row : rows) {
        if (row.state == kTcpListen && row.ownerPid == 0 && std::to_string(row.localPort) == port)
            return true;
    }
    return false;
}

}  // namespace

std::vector<ModuleStatus> StackStatus(Panel& panel) {
    TAssocArray* tables[] = {&panel.PidPaths,      &panel.PidPorts, &panel.PathPids,
                             &panel.PathCounts,    &panel.PortPids, &panel.PortPaths,
                             &panel.LocalAddresses};
    // Copies are kept because the snapshot below may rewrite these tables; they are moved back at
    // the end, so a start or stop in progress keeps its own view.
    std::vector<TAssocArray> saved;
    for (TAssocArray* table : tables)
        saved.push_back(*table);
    SnapshotProcesses(panel, true, true, false);
    const std::vector<TcpRow> rows = panel.Os.ReadTcpTable();

    const HttpLayout layout = HttpLayoutOf(panel.Var("httpdriver"));
    std::vector<ModuleStatus> result;
    for (const Row& row : kRows) {
        if (!IsChosen(panel, row.module)) continue;
        // Layout filter: Nginx is dropped under Apache alone and Apache under Nginx alone, and the
        // PHP CGI pool is listed only when Nginx serves alone. Under Apache behind Nginx both web
        // servers are listed.
        if (row.module == Module::Nginx && layout == HttpLayout::Apache) continue;
        if (row.module == Module::Apache && layout == HttpLayout::Nginx) continue;
        if (row.module == Module::PhpCgi && layout != HttpLayout::Nginx) continue;
        ModuleStatus status;
        status.module = panel.Var(DriverKey(row.module));
        if (row.module == Module::Nginx && layout == HttpLayout::ApacheBehindNginx) {
            status.module += " (Nginx)";
        }
        const std::string program = ProgramPath(panel, panel.RootDir, row.module);
        // A row without a port key is DNS, fixed at 53; Apache behind Nginx is checked on its
        // back-end port rather than httpport.
        status.port = row.portKey ? panel.Var(row.portKey) : "53";
        if (row.module == Module::Apache && layout == HttpLayout::ApacheBehindNginx) {
            status.port = panel.Var("httpbackport");
        }
        if (panel.PortPaths.IsSet(status.port)) status.owner = panel.PortPaths.GetVar(status.port);
        const bool owns = !status.owner.empty() && SamePath(panel, status.owner, program);
        const bool runs = panel.PathPids.IsSet(PathKey(panel, program));
        // The states are tried in this order. A module holding its own port is running even if
        // other copies run. One whose program runs without the port is "no port". An ownerless
        // listener on the port gives "not visible" only when the program is not seen at all.
        status.state = owns                            ? "running"
                       : runs                          ? "no port"
                       : HeldUnseen(rows, status.port) ? "not visible"
                                                       : "stopped";
        status.pid = owns ? PidOf(panel.PortPids, status.port)
                          : PidOf(panel.PathPids, PathKey(panel, program));
        result.push_back(std::move(status));
    }

    for (std::size_t i = 0; i < saved.size(); ++i)
        *tables[i] = std::move(saved[i]);
    return result;
}

bool AnyNotVisible(const std::vector<ModuleStatus>& modules) {
    for (const ModuleStatus& module : modules) {
        if (module.state == "not visible") return true;
    }
    return false;
}

bool AllRunning(const std::vector<ModuleStatus>& modules) {
    for (const ModuleStatus& module : modules) {
        if (module.state != "running") return false;
    }
    return true;
}

}  // namespace vantorel
