#include <chrono>
#include <iostream>
#include <thread>

#include "cli/command.h"
#include "cli/headless.h"
#include "cli/panel_link.h"
#include "core/control/panel_channel.h"
#include "core/control/protocol.h"
#include "core/settings/language.h"
#include "core/sites/domains.h"
#include "core/stack/stop.h"

namespace vantorel::cli {

namespace {

// A panel that holds the lock but does not listen yet is coming up: it is given this long.
constexpr auto kListenLimit = std::chrono::seconds(30);

// The panel that holds the root folder; nullptr when none does. One that holds the lock but
// does not answer yet (it is coming up) is waited for.
std::unique_ptr<ChannelConnection> HoldingPanel(const Panel& panel) {
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        if (auto connection = ConnectPanel(panel)) return connection;
        if (PanelHolder(panel).empty()) return nullptr;
        if (std::chrono::steady_clock::now() - began > kListenLimit) return nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The stop's lines are sentences even when the settings could not be read: the language file
// is read on its own, the panel's language first, English if that one cannot be read either.
void LoadStopLanguage(Panel& panel) {
    for (const std::string& name : {panel.LangName, std::string("English")}) {
        if (name.empty()) continue;
        panel.LangName = name;
        try {
            LoadLanguage(panel);
            return;
        } catch (const std::exception& error) {
            std::cerr << "vantorelctl: " << error.what() << "\n";
        }
    }
}

// start and restart go to the panel that holds the root folder, and leave a headless panel
// behind when none does; it attends the stack until it is stopped.
int StartOrRestart(Context& context, const std::string& command) {
    if (!context.LoadPanel()) return kExitFailed;
    auto panel = HoldingPanel(*context.panel);
    if (!panel) panel = ConnectHeadlessPanel(context);
    if (!panel) return kExitRefused;
    return Forward(context, *panel, command, true);
}

int Start(Context& context) {
    return StartOrRestart(context, "start");
}

int Restart(Context& context) {
    return StartOrRestart(context, "restart");
}

// Without a panel, the stack of an earlier one (killed, or from before panels stayed) is stopped
// here, under the lock, so no panel can start it meanwhile. Settings that cannot be read stop
// nothing from being ended: what they would name is found by path under modules/, and the hosts
// section goes by its markers.
int Stop(Context& context) {
    const bool loaded = context.LoadPanel();
    if (!context.panel || context.panel->RootDir.empty()) return kExitFailed;
    Panel& panel = *context.panel;
    if (auto holder = HoldingPanel(panel)) return Forward(context, *holder, "stop", false);
    std::string error;
    auto lock = TryLockPanel(PanelLockPath(panel), error);
    if (!lock) {
        if (auto holder = HoldingPanel(panel)) return Forward(context, *holder, "stop", false);
        std::cerr << "vantorelctl: "
                  << (error.empty() ? "the panel holding the root folder "
                                      "does not answer"
                                    : error)
                  << "\n";
        return kExitRefused;
    }
    lock->Describe(HolderText(panel, "vantorelctl stop"));
    panel.EventTap = [](const std::string& line) { std::cout << line << std::endl; };
    if (!loaded) {
        std::cerr << "vantorelctl: stopping whatever runs from " << panel.Path("modules") << "\n";
        LoadStopLanguage(panel);
    }
    try {
        if (loaded) DiscoverDomains(panel);
    } catch (const std::exception& error) {
        std::cerr << "vantorelctl: " << error.what() << "\n";
    }
    panel.PanelState = 2;
    // No panel attends the stack: the settings may name other builds than the ones running.
    MStop(panel, true);
    return loaded ? kExitOk : kExitFailed;
}

// The foreground panel: the same as the headless one, its lines on the terminal.
int Run(Context& context) {
    if (!context.LoadPanel()) return kExitFailed;
    return ServePanel(context, "vantorelctl run", "start", true);
}

// The headless panel itself, started detached by start and restart.
int Serve(Context& context) {
    if (!context.LoadPanel()) return kExitFailed;
    const int status = ServePanel(context, "headless panel", "", false);
    // Losing the race for the lock to another copy's panel is not a failure: that one serves.
    return status == kExitRefused ? kExitOk : status;
}

RegisterCommand start("start", "start the stack; a headless panel attends it until stop", Start);
RegisterCommand stop("stop", "stop the stack (and the headless panel)", Stop);
RegisterCommand restart("restart", "stop the stack if it runs, then start it", Restart);
RegisterCommand run("run", "start the stack in the foreground, attend it, stop it on Ctrl+C", Run);
RegisterCommand serve("serve", "", Serve);

}  // namespace

}  // namespace vantorel::cli
