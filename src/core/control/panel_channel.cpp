/*
 * Serves the panel's side of the local channel. ServiceReady reads one request line from each
 * waiting connection and hands it to Take. Take answers status and front-end words at once, and
 * queues the commands that change the stack together with their connection. RunPending later takes
 * queued requests in order and has Run carry out each one, sending event lines through a wrapper
 * on the panel's EventTap and ending with a done line. The running_ name, and PanelState 1 (busy),
 * hold the queue back so that commands never nest.
 */
#include "core/control/panel_channel.h"

#include "core/control/protocol.h"
#include "core/stack/fresh_start.h"
#include "core/stack/status.h"
#include "core/stack/stop.h"

namespace vantorel {

namespace {

// A copy writes its request right after connecting; one that does not is not waited for long.
constexpr int kRequestWaitMs = 1000;

// The commands that wait in the queue. Take tests frontEnd_ before this, so a front-end word with
// one of these names would take precedence.
bool Queued(const std::string& command) {
    return command == "start" || command == "stop" || command == "restart" ||
           command == kRestartRunning || command == "exit";
}

}  // namespace

std::string PanelLockPath(const Panel& panel) {
    return panel.Path("userdata/panel.lock");
}

std::string HolderText(const Panel& panel, const std::string& kind) {
    // Example: kind "headless panel" gives "headless panel, pid 812, since " followed by LogStamp
    // of the current time.
    return kind + ", pid " + std::to_string(panel.OwnPid) + ", since " + LogStamp(panel.Time.Now());
}

PanelChannel::PanelChannel(Panel& panel, ChannelListener& listener, std::string holder)
    : panel_(panel), listener_(listener), holder_(std::move(holder)) {}

void PanelChannel::ServiceReady() {
    // Drains every connection Accept yields until it returns none. A client that writes no line
    // within kRequestWaitMs is released by the continue without any answer.
    while (auto client = listener_.Accept()) {
        auto request = client->ReadLine(kRequestWaitMs);
        if (!request) continue;
        Take(std::move(client), *request);
    }
}

void PanelChannel::Queue(const std::string& command) {
    // With no client, Run sends neither events nor a done line for this request.
    queue_.push_back({command, nullptr});
}

void PanelChannel::AddFrontEndCommand(const std::string& word,
                                      std::function<std::string()> action) {
    // Registering a word again replaces its action.
    frontEnd_[word] = std::move(action);
}

void PanelChannel::Take(std::unique_ptr<ChannelConnection> client, const std::string& command) {
    if (command == "status") {
        AnswerStatus(*client);
        return;
    }
    // The action runs synchronously inside ServiceReady, and its returned text becomes the
    // sentence of a kExitOk done line.
    if (auto action = frontEnd_.find(command); action != frontEnd_.end()) {
        client->WriteLine(DoneLine(kExitOk, action->second()));
        return;
    }
    // An unknown word ends the answer with kExitUsage.
    if (!Queued(command)) {
        client->WriteLine(DoneLine(kExitUsage, "unknown command '" + command + "'"));
        return;
    }
    // The note tells the waiting client why the done line may come late. It names the running
    // command if there is one, and otherwise reports a busy panel or requests already queued
    // ahead.
    if (!running_.empty()) {
        client->WriteLine(AnswerLine("note", "waiting for the running " + running_ + " to end"));
    } else if (panel_.PanelState == 1 || !queue_.empty()) {
        client->WriteLine(AnswerLine("note", "waiting: the panel is busy"));
    }
    // The connection now belongs to the queue and stays open until Run has written its done line.
    queue_.push_back({command, std::move(client)});
}

void PanelChannel::AnswerStatus(ChannelConnection& client) {
    client.WriteLine(AnswerLine("holder", holder_));
    client.WriteLine(AnswerLine("state", StateWord(panel_.PanelState)));
    const std::vector<ModuleStatus> modules = StackStatus(panel_);
    for (const ModuleStatus& module : modules)
        client.WriteLine(ModuleLine(module));
    // The exit code follows AllRunning, so one module without its port makes the status
    // kExitModuleDown.
    const bool up = AllRunning(modules);
    client.WriteLine(
        DoneLine(up ? kExitOk : kExitModuleDown,
                 up ? "every module owns its port" : "a module does not own its port"));
}

void PanelChannel::RunPending() {
    // When Run's waits re-enter this, running_ is set, so the loop does nothing and the inner
    // command cannot start inside the outer one.
    while (running_.empty() && panel_.PanelState != 1 && !queue_.empty()) {
        // The request is moved out of the queue before it runs, so requests that Take adds during
        // the run line up behind the remaining ones.
        Request request = std::move(queue_.front());
        queue_.pop_front();
        Run(request);
    }
}

void PanelChannel::Run(Request& request) {
    // Set first so that re-entrant RunPending calls and Take's notes see the command as running.
    running_ = request.command;
    served_ = true;
    auto previousTap = panel_.EventTap;
    ChannelConnection* client = request.client.get();
    // The wrapper refers to Run's local client pointer, which is why EventTap is put back before
    // Run returns. Other listeners still get each line first.
    panel_.EventTap = [&](const std::string& line) {
        if (previousTap) previousTap(line);
        // A failed write drops the client, so neither later events nor the done line go to a
        // broken connection.
        if (client && !client->WriteLine(AnswerLine("event", line))) client = nullptr;
    };
    int code = kExitOk;
    std::string outcome;
    // Read once, so the branch is chosen by the state before the command rather than the state
    // after StartFromProfile.
    const int before = panel_.PanelState;
    try {
        // Example: the panel came up over a running stack and AdoptedStack was called. The first
        // start, with before == 2, falls through to StartFromProfile and clears adopted_; a second
        // start is then answered that the stack runs.
        if (request.command == "start" && before == 2 && !adopted_) {
            outcome = "the stack already runs";
        } else if (request.command == kRestartRunning && before != 2) {
            outcome = "the stack is not running";
        } else if (request.command == "start" || request.command == "restart" ||
                   request.command == kRestartRunning) {
            adopted_ = false;
            StartFromProfile(panel_);
            // Success is judged by PanelState after the start: only 2 (running) counts as success.
            code = panel_.PanelState == 2 ? kExitOk : kExitFailed;
            outcome = code == kExitOk ? "the stack runs"
                                      : "the start failed; " +
                                            panel_.Path("userdata/logs/main.log") + " says why";
        } else if (before != 2) {
            outcome = "the stack is not running";
        } else {
            MStop(panel_);
            outcome = "the stack is stopped";
        }
        // Exit raises the flag whether or not there was a stack to stop. An exception from MStop
        // skips this, so the flag stays down.
        if (request.command == "exit") {
            exitRequested_ = true;
            outcome += "; the panel ends";
        }
    } catch (const std::exception& error) {
        // The exception's message becomes the done sentence.
        code = kExitFailed;
        outcome = error.what();
    }
    panel_.EventTap = previousTap;
    running_.clear();
    if (client) client->WriteLine(DoneLine(code, outcome));
}

}  // namespace vantorel
