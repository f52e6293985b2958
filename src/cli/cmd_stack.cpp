#include <csignal>
#include <iostream>

#include "base/file_io.h"
#include "cli/command.h"
#include "core/config/http_config.h"
#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/processes/watchdog.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"

namespace vantorel::cli {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void OnStopSignal(int) {
    g_stopSignal = 1;
}

// A tray panel of the same root folder owns the stack: acting beside it would fight it.
bool TrayPanelRuns(Context& context) {
    Panel& panel = *context.panel;
    SnapshotProcesses(panel, false, false, false);
    const std::string tray = panel.Path("Vantorel");
    if (!panel.PathCounts.IsSet(PathKey(panel, tray))) return false;
    std::cerr << "vantorelctl: the Vantorel panel runs for " << panel.RootDir
              << "; use its tray menu, or quit it first\n";
    return true;
}

bool Load(Context& context) {
    return context.LoadPanel() && !TrayPanelRuns(context);
}

// The stack of a root folder outlives the command that started it, so a fresh process takes it
// as running when any of its modules runs.
void AdoptRunningStack(Panel& panel) {
    DiscoverDomains(panel);
    panel.PanelState = 2;
}

// Ctrl+C or SIGTERM in the middle of a start lets it finish its step and then stops what it
// started, so no server is left half set up. A failed start prints what the main log says about
// it, so the reason is on the console too.
int StartInterruptibly(Panel& panel) {
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);
    const std::string log = panel.Path("userdata/logs/main.log");
    const std::size_t before = ReadWholeFile(log).value_or("").size();
    MStart(panel);
    if (g_stopSignal && panel.PanelState == 2) {
        std::cerr << "vantorelctl: interrupted; stopping the stack again\n";
        MStop(panel);
    }
    if (panel.PanelState == 2) return 0;
    const std::string written = ReadWholeFile(log).value_or("");
    std::cerr << (written.size() >= before ? written.substr(before) : written);
    return 1;
}

int Start(Context& context) {
    if (!Load(context)) return 1;
    Panel& panel = *context.panel;
    // A stack left running (by an earlier start of this command) is taken over as a restart does,
    // so its databases shut down cleanly instead of being killed by the start's clean-up.
    MakeStackModules(panel);
    if (AnyStackModuleRuns(panel)) AdoptRunningStack(panel);
    return StartInterruptibly(panel);
}

// The stop works also when the settings cannot be read: what they would name is found by path
// under modules/, and the hosts section goes by its markers.
int Stop(Context& context) {
    const bool loaded = Load(context);
    if (!context.panel || context.panel->RootDir.empty()) return 1;
    Panel& panel = *context.panel;
    if (!loaded) {
        SnapshotProcesses(panel, false, false, false);
        if (panel.PathCounts.IsSet(PathKey(panel, panel.Path("Vantorel")))) return 1;
        std::cerr << "vantorelctl: stopping whatever runs from " << panel.Path("modules") << "\n";
    }
    try {
        if (loaded) DiscoverDomains(panel);
    } catch (const std::exception& error) {
        std::cerr << "vantorelctl: " << error.what() << "\n";
    }
    panel.PanelState = 2;
    MStop(panel);
    return loaded ? 0 : 1;
}

int Restart(Context& context) {
    if (!Load(context)) return 1;
    Panel& panel = *context.panel;
    AdoptRunningStack(panel);
    return StartInterruptibly(panel);
}

int Status(Context& context) {
    if (!context.LoadPanel()) return 1;
    Panel& panel = *context.panel;
    SnapshotProcesses(panel, true, false, false);
    struct Row {
        Module module;
        const char* portKey;
    } rows[] = {{Module::Nginx, "httpport"},
                {Module::Apache, "httpport"},
                {Module::PhpCgi, "phpport"},
                {Module::MySql, "mysqlport"},
                {Module::PostgreSql, "postgresqlport"},
                {Module::Redis, "redisport"},
                {Module::Memcached, "memcacheport"},
                {Module::Dns, nullptr}};
    const HttpLayout layout = HttpLayoutOf(panel.Settings.GetVar("httpdriver"));
    int down = 0;
    for (const Row& row : rows) {
        if (!IsChosen(panel, row.module)) continue;
        if (row.module == Module::Nginx && layout == HttpLayout::Apache) continue;
        if (row.module == Module::Apache && layout == HttpLayout::Nginx) continue;
        if (row.module == Module::PhpCgi && layout != HttpLayout::Nginx) continue;
        const std::string program = ProgramPath(panel, panel.RootDir, row.module);
        const std::string key = PathKey(panel, program);
        const int count = panel.PathCounts.IsSet(key) ? std::stoi(panel.PathCounts.GetVar(key)) : 0;
        std::string port = row.portKey ? panel.Settings.GetVar(row.portKey) : "53";
        if (row.module == Module::Apache && layout == HttpLayout::ApacheBehindNginx) {
            port = panel.Settings.GetVar("httpbackport");
        }
        const bool owns =
            panel.PortPaths.IsSet(port) && SamePath(panel, panel.PortPaths.GetVar(port), program);
        down += !owns;
        std::cout << program << ": " << (count ? std::to_string(count) + " running" : "not running")
                  << ", port " << port << " " << (owns ? "owned" : "not owned") << "\n";
    }
    return down ? 3 : 0;
}

// Starts the stack and keeps it up (the FastCGI watchdog) until Ctrl+C or SIGTERM, then stops it.
int Run(Context& context) {
    if (!Load(context)) return 1;
    Panel& panel = *context.panel;
    if (StartInterruptibly(panel) != 0) return 1;
    std::cout << "running; Ctrl+C stops the stack" << std::endl;
    while (!g_stopSignal) {
        panel.SleepS(2, 10);
        WatchdogTick(panel);
    }
    MStop(panel);
    return 0;
}

RegisterCommand start("start", "start the stack of the current profile and return", Start);
RegisterCommand stop("stop", "stop the stack", Stop);
RegisterCommand restart("restart", "stop the stack if it runs, then start it", Restart);
RegisterCommand status("status", "say per module whether it runs and owns its port", Status);
RegisterCommand run("run", "start the stack, keep it up until Ctrl+C, then stop it", Run);

}  // namespace

}  // namespace vantorel::cli
