#pragma once

#include <memory>
#include <string>

#include "cli/command.h"
#include "platform/local_channel.h"

namespace vantorel::cli {

// The panel that holds this root folder, when one answers on the local channel.
std::unique_ptr<ChannelConnection> ConnectPanel(const Panel& panel);

// Starts a headless panel for the root folder (a detached `vantorelctl serve`) and connects to
// whichever panel then holds it: two copies that do this at once end up at the same panel.
// nullptr, with the reason printed, when none came up.
std::unique_ptr<ChannelConnection> ConnectHeadlessPanel(Context& context);

// Sends `command` and prints the answer as it comes: event lines on standard output, remarks and
// failures on standard error. Returns the panel's exit status. With `stopOnInterrupt`, Ctrl+C
// or SIGTERM asks the panel to stop the stack again once the running start has ended.
int Forward(Context& context, ChannelConnection& connection, const std::string& command,
            bool stopOnInterrupt);

}  // namespace vantorel::cli
