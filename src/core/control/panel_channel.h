#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "core/settings/panel.h"
#include "platform/local_channel.h"

namespace vantorel {

// The lock file that makes a panel the holder of its root folder.
std::string PanelLockPath(const Panel& panel);
// Who holds the root folder, for status and the lock file: "<kind>, pid 812, since <stamp>".
std::string HolderText(const Panel& panel, const std::string& kind);

// The panel's side of the local channel: it takes the requests of other copies (a second tray
// panel, `vantorelctl`) and carries them out on the panel, one at a time, streaming the event
// lines of a start or a stop to the copy that asked, as they are written.
//
// Both front ends drive it from their own event loop, on the panel's one thread:
//
//  - when Handle() is readable (poll() in the headless panel, a QSocketNotifier in the tray),
//    call ServiceReady(). It never runs a start or a stop, so it is safe inside a wait (the
//    host's Pump): a status is answered at once, even in the middle of a start, and start, stop,
//    restart and exit are queued;
//  - call RunPending() from the loop itself (the headless panel after each poll, the tray from
//    its command timer). It runs what is queued, in order, and does nothing while the panel is
//    busy or when called again from inside a wait of the command it runs, so a command never
//    runs twice or inside another: a `start` that arrives during a start waits for it and is
//    then answered that the stack runs.
//
// Commands act as the tray menu's items do: start on a running stack changes nothing (however it
// was started), stop on a stopped one neither, restart starts a stopped stack. A second tray
// panel's /restart is kRestartRunning: a stopped stack stays stopped.
inline constexpr const char* kRestartRunning = "restart-running";

class PanelChannel {
  public:
    // `holder` says which panel this is and since when ("headless panel, pid 812, since ...").
    PanelChannel(Panel& panel, ChannelListener& listener, std::string holder);

    NativeHandle Handle() const { return listener_.Handle(); }
    void ServiceReady();
    void RunPending();
    bool HasPending() const { return !queue_.empty(); }

    // Queues a command of the front end itself (no copy waits for its answer).
    void Queue(const std::string& command);
    // The stack found running when the panel came up, left by a panel that died (perhaps in the
    // middle of its start): the first start restarts it rather than taking it as running.
    void AdoptedStack() { adopted_ = true; }
    // A front end's own words ("show", "hide" of the tray): run at once, answered with its text.
    void AddFrontEndCommand(const std::string& word, std::function<std::string()> action);

    // An "exit" has run (the stack is stopped): the front end ends.
    bool ExitRequested() const { return exitRequested_; }
    // Some command has run since the panel came up.
    bool Served() const { return served_; }

  private:
    struct Request {
        std::string command;
        std::unique_ptr<ChannelConnection> client;  // nullptr for the front end's own
    };

    void Take(std::unique_ptr<ChannelConnection> client, const std::string& command);
    void AnswerStatus(ChannelConnection& client);
    void Run(Request& request);

    Panel& panel_;
    ChannelListener& listener_;
    std::string holder_;
    std::deque<Request> queue_;
    std::map<std::string, std::function<std::string()>> frontEnd_;
    std::string running_;  // the command being run, empty when none
    bool exitRequested_ = false;
    bool served_ = false;
    bool adopted_ = false;
};

}  // namespace vantorel
