/*
 * Runs a panel without a window. It takes the root folder's lock, listens on the panel's channel,
 * and takes over a stack left running by an earlier panel. It then loops serving channel commands,
 * a watchdog tick every two seconds and the autostart list once. Between rounds it sleeps in
 * WaitForClient until the next due time, at most two seconds. The loop ends on an end signal after
 * stopping the stack, on an exit request, or when the stack is stopped, nothing is pending and
 * either a command was served or the first minute has passed.
 */
#include "cli/headless.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <iostream>

#include "base/file_io.h"
#include "core/control/panel_channel.h"
#include "core/control/protocol.h"
#include "core/processes/process_control.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"
#include "core/stack/completion.h"
#include "core/stack/stop.h"
#include "core/stack/watchdog.h"
#include "platform/end_request.h"

namespace vantorel::cli {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Written only by the signal handler and read by the serve loop; sig_atomic_t is the type a
// handler may write.
volatile std::sig_atomic_t g_endSignal = 0;

void OnEndSignal(int) {
    g_endSignal = 1;
}

constexpr auto kWatchdogInterval = std::chrono::milliseconds(2000);
// A headless panel nobody gives a command to (its starter died) does not stay for ever.
constexpr auto kFirstCommandLimit = std::chrono::seconds(60);

// A panel that comes up while the modules of an earlier panel still run (that panel was killed)
// takes their stack over: it attends it, and a stop ends it cleanly, databases included.
void AdoptRunningStack(Panel& panel) {
    DiscoverDomains(panel);
    // The stack's module paths and a fresh process snapshot let each path be checked for a running
    // pid below.
    MakeStackModules(panel);
    SnapshotProcesses(panel, false, false, false);
    for (const std::string& path : panel.StackModules) {
        // The first stack module with a running process is enough to mark the whole stack as
        // running (state 2) and to turn the watchdog on when it is wanted. With none found, the
        // state is left as it was.
        if (!panel.PathPids.IsSet(PathKey(panel, path))) continue;
        panel.PanelState = 2;
        panel.WatchdogActive = WatchdogWanted(panel);
        return;
    }
}

}  // namespace

std::string PanelHolder(const Panel& panel) {
    return PanelLockHolder(PanelLockPath(panel));
}

int ServePanel(Context& context, const std::string& kind, const std::string& firstCommand,
               bool echo) {
    Panel& panel = *context.panel;
    std::string error;
    // Another panel holding the lock gives a null lock with no error text; a non-empty error means
    // the lock file itself could not be handled.
    auto lock = TryLockPanel(PanelLockPath(panel), error);
    if (!lock) {
        if (!error.empty()) {
            std::cerr << "vantorelctl: " << error << "\n";
        } else {
            std::cerr << "vantorelctl: " << panel.RootDir << " is held by the "
                      << PanelHolder(panel) << "; use vantorelctl stop first\n";
        }
        return kExitRefused;
    }
    auto listener = ListenChannel(panel.ServicePrefix, error);
    if (!listener) {
        std::cerr << "vantorelctl: cannot open the panel's channel: " << error << "\n";
        return kExitFailed;
    }
    const std::string holder = HolderText(panel, kind);
    lock->Describe(holder);
    PanelChannel channel(panel, *listener, holder);
    // Host pumps during long waits keep the channel answering. The callback captures the channel
    // by reference, so it is cleared before the channel goes out of scope.
    context.host.onPump = [&channel] { channel.ServiceReady(); };
    if (echo) panel.EventTap = [](const std::string& line) { std::cout << line << std::endl; };
    CatchEndRequests(OnEndSignal);

    AdoptRunningStack(panel);
    if (panel.PanelState == 2) channel.AdoptedStack();
    // The first command is only queued here; it runs in the loop's first round, after adoption has
    // set the state.
    if (!firstCommand.empty()) channel.Queue(firstCommand);

    const auto began = SteadyClock::now();
    auto nextTick = began + kWatchdogInterval;
    // The autostart list runs once per panel, `autowait` seconds after it came up (one second
    // when that is not set).
    const bool autostart =
        FileExists(panel.Path("userdata/profiles/" + panel.ProfileName + "_autostart.txt"));
    auto autostartAt =
        began + std::chrono::seconds(std::max<long long>(1, IntSetting(panel, "autowait")));
    bool autostartDue = autostart;
    // ranOnce records whether the stack ever ran, so the panel exits with kExitOk only if the
    // stack ran and ended stopped.
    bool ranOnce = panel.PanelState == 2;
    bool announced = false;

    for (;;) {
        channel.ServiceReady();
        channel.RunPending();
        if (g_endSignal) {
            MStop(panel);
            break;
        }
        ranOnce = ranOnce || panel.PanelState == 2;
        if (echo && !announced && panel.PanelState == 2) {
            std::cout << "running; Ctrl+C stops the stack" << std::endl;
            announced = true;
        }
        if (channel.ExitRequested()) break;
        const auto now = SteadyClock::now();
        // A stopped stack ends the panel once it has served a command and has none pending, or
        // after kFirstCommandLimit with none pending.
        if (panel.PanelState == 0 && !channel.HasPending() &&
            (channel.Served() || now - began > kFirstCommandLimit)) {
            break;
        }
        if (now >= nextTick) {
            WatchdogTick(panel);
            // The next tick is counted from after the tick ends, so a slow tick does not cause
            // back-to-back ticks.
            nextTick = SteadyClock::now() + kWatchdogInterval;
        }
        if (autostartDue && now >= autostartAt) {
            autostartDue = false;
            RunAutostartList(panel);
        }
        auto wake = nextTick;
        if (autostartDue) wake = std::min(wake, autostartAt);
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - SteadyClock::now());
        // Clamped to 0–2000 ms. A due time already past polls without waiting, and a long wait is
        // cut so the signal flag and the channel are checked at least every two seconds.
        WaitForClient(channel.Handle(),
                      static_cast<int>(std::clamp<long long>(wait.count(), 0, 2000)));
    }
    // Both callbacks refer to this function's objects and are cleared before those objects are
    // destroyed.
    panel.EventTap = nullptr;
    context.host.onPump = nullptr;
    return ranOnce && panel.PanelState == 0 ? kExitOk : kExitFailed;
}

}  // namespace vantorel::cli
