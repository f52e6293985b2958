#pragma once

#include <string>
#include <vector>

namespace vantorel::ui {

// The panel's first command-line argument. Only an exact match counts: "/STOP" is no command.
enum class PanelCommand { None, Debug, Start, Restart, Stop, Exit, Hide, Show, Wait };

PanelCommand ParseCommand(const std::vector<std::string>& args);
// The commands a second copy hands to the running panel instead of starting one of its own.
bool IsForwarded(PanelCommand command);
// The text that goes over the channel ("/stop"), empty for None.
std::string CommandText(PanelCommand command);

}  // namespace vantorel::ui
