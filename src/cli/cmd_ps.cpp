/*
 * Lists the processes whose executable path lies under the root folder's modules directory, with
 * pid, port and path, sorted. It first builds the stack's module list and a process snapshot on
 * the panel. It then walks the pid-to-path table and looks up each pid's port. Paths missing from
 * the stack list are marked as ones that stop does not end.
 */
#include <algorithm>
#include <iostream>

#include "cli/command.h"
#include "core/processes/process_control.h"

namespace vantorel::cli {

namespace {

// The processes running from this root folder's modules, found by path as the panel finds them.
int ShowModuleProcesses(Context& context) {
    if (!context.LoadPanel()) return 1;
    Panel& panel = *context.panel;
    MakeStackModules(panel);
    SnapshotProcesses(panel, true, false, true);
    const char sep = panel.Os.Constants().pathSeparator;
    // The trailing separator makes the prefix match only entries inside modules, so "/r/modules/x"
    // matches but "/r/modules2/x" does not.
    const std::string modules = panel.RootDir + sep + "modules" + sep;
    struct Row {
        std::string path;
        long long pid;
        std::string port;
    };
    std::vector<Row> rows;
    panel.PidPaths.ForEach([&](std::int32_t, const std::string& pid, const std::string& path) {
        if (path.rfind(modules, 0) == 0) {
            const std::string& port = panel.PidPorts.GetVar(pid);
            // Pids are kept as text in the table; they are turned into numbers so that the sort
            // puts pid 9 before pid 10.
            rows.push_back({path, std::stoll(pid), port == "0" ? "-" : port});
        }
        return true;
    });
    if (rows.empty()) {
        std::cout << "No module processes of " << panel.RootDir << " are running.\n";
        return 0;
    }
    std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        // Rows are grouped by path, and processes of the same path follow in ascending pid order.
        return a.path != b.path ? a.path < b.path : a.pid < b.pid;
    });
    std::cout << "PID      PORT   PATH\n";
    for (const Row& row : rows) {
        std::string pid = std::to_string(row.pid);
        bool stack = std::find(panel.StackModules.begin(), panel.StackModules.end(), row.path) !=
                     panel.StackModules.end();
        // Pads the pid to a 9-character column and the port to 7. A longer value still gets one
        // space, so the columns never run together. Example: pid "4321" is followed by 5 spaces.
        std::cout << pid << std::string(pid.size() < 9 ? 9 - pid.size() : 1, ' ') << row.port
                  << std::string(row.port.size() < 7 ? 7 - row.port.size() : 1, ' ') << row.path
                  << (stack ? "" : "  (not ended by stop)") << "\n";
    }
    return 0;
}

RegisterCommand registration("ps", "list the running module processes of this root folder",
                             ShowModuleProcesses);

}  // namespace

}  // namespace vantorel::cli
