/*
 * Connects this process to the panel that holds the root folder, over the channel named by the
 * service prefix. ConnectHeadlessPanel starts a detached "serve" copy of this program and polls
 * until that copy listens. Forward sends one command line and relays the panel's event and note
 * lines until its done line gives the exit code. On Ctrl+C it sends stop over a second connection.
 */
#include "cli/panel_link.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <thread>

#include "core/control/panel_channel.h"
#include "core/control/protocol.h"

namespace vantorel::cli {

namespace {

// Written only by OnInterrupt and read by Forward's loop.
volatile std::sig_atomic_t g_interrupted = 0;

void OnInterrupt(int) {
    g_interrupted = 1;
}

// How long a freshly started headless panel may take to listen, and how long without anybody
// holding the lock shows that it did not come up at all.
constexpr auto kComeUpLimit = std::chrono::seconds(30);
// Example: if nobody holds the lock 5 seconds after the launch, the copy is taken as not started.
// If a holder exists, the wait goes on for up to 30 seconds.
constexpr auto kNoHolderLimit = std::chrono::seconds(5);

}  // namespace

std::unique_ptr<ChannelConnection> ConnectPanel(const Panel& panel) {
    return ConnectChannel(panel.ServicePrefix);
}

std::unique_ptr<ChannelConnection> ConnectHeadlessPanel(Context& context) {
    Panel& panel = *context.panel;
    LaunchOptions launch{context.os.ExecutablePath(),
                         {"--root", panel.RootDir},
                         panel.RootDir,
                         panel.Path("userdata/logs/vantorelctl.log"),
                         ""};
    std::error_code ignored;
    // The log folder is made before the launch, and an error here is ignored.
    std::filesystem::create_directories(panel.Path("userdata/logs"), ignored);
    if (context.debug) launch.args.push_back("--debug");
    launch.args.push_back("serve");
    launch.panelCopy = true;
    if (!context.os.Launch(launch)) {
        std::cerr << "vantorelctl: cannot start the headless panel " << launch.program << "\n";
        return nullptr;
    }
    const auto began = std::chrono::steady_clock::now();
    for (;;) {
        // Polls every 5 ms; both limits below are measured from the launch.
        if (auto connection = ConnectPanel(panel)) return connection;
        const auto waited = std::chrono::steady_clock::now() - began;
        if (waited > kComeUpLimit ||
            (waited > kNoHolderLimit && PanelLockHolder(PanelLockPath(panel)).empty())) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::cerr << "vantorelctl: the headless panel did not come up; "
              << panel.Path("userdata/logs/vantorelctl.log") << " says why\n";
    return nullptr;
}

int Forward(Context& context, ChannelConnection& connection, const std::string& command,
            bool stopOnInterrupt) {
    if (stopOnInterrupt) {
        // Only callers that pass stopOnInterrupt install these handlers, and the handlers stay
        // installed after Forward returns.
        std::signal(SIGINT, OnInterrupt);
        std::signal(SIGTERM, OnInterrupt);
    }
    if (!connection.WriteLine(command)) {
        std::cerr << "vantorelctl: the panel of " << context.panel->RootDir
                  << " did not take the command\n";
        return kExitRefused;
    }
    bool stopAsked = false;
    for (;;) {
        // The interrupt is acted on once. stop goes over a new connection while the first one
        // stays open; if no new connection can be made, reading goes on.
        if (g_interrupted && stopOnInterrupt && !stopAsked) {
            // The panel finishes the start it runs and then stops the stack, so no server is
            // left half set up; its lines go on arriving here.
            stopAsked = true;
            std::cerr << "vantorelctl: interrupted; stopping the stack again\n";
            if (auto stopper = ConnectPanel(*context.panel)) {
                const int stopped = Forward(context, *stopper, "stop", false);
                // A successful stop still returns failure, because the forwarded command did not
                // finish; a failing stop passes its own code on.
                return stopped == kExitOk ? kExitFailed : stopped;
            }
        }
        // The 200 ms limit lets the loop look at the interrupt flag between lines; a timeout on an
        // open connection just reads again.
        auto line = connection.ReadLine(200);
        if (!line) {
            if (!connection.Closed()) continue;
            std::cerr << "vantorelctl: the panel ended without an answer\n";
            return kExitRefused;
        }
        auto answer = ParseAnswer(*line);
        // Lines that do not parse as answers, and answer kinds not handled below, are skipped.
        if (!answer) continue;
        if (answer->kind == "event") {
            std::cout << answer->text << std::endl;
        } else if (answer->kind == "note") {
            std::cerr << "vantorelctl: " << answer->text << std::endl;
        } else if (answer->kind == "done") {
            (answer->code == kExitOk ? std::cout : std::cerr)
                << (answer->code == kExitOk ? "" : "vantorelctl: ") << answer->text << std::endl;
            return answer->code;
        }
    }
}

}  // namespace vantorel::cli
