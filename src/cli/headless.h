#pragma once

#include <string>

#include "cli/command.h"

namespace vantorel::cli {

// The panel without a window: holds the root folder, serves the local channel, attends the
// running stack (watchdog, autostart list) and ends once the stack is stopped, on an
// "exit" request, or on SIGTERM/SIGINT (stopping the stack first).
//
// `kind` names it for status ("headless panel", "vantorelctl run"); `firstCommand`, when not
// empty, is run at once as if a copy had sent it. `echo` prints the event lines on standard
// output (the foreground form). Returns the exit status.
int ServePanel(Context& context, const std::string& kind, const std::string& firstCommand,
               bool echo);

// The panel that holds the root folder as a sentence, or "" when none does.
std::string PanelHolder(const Panel& panel);

}  // namespace vantorel::cli
