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

// What a running panel does with a command handed over by another copy: a queued stack
// operation (run later from the command timer, never inside the sender's call), or an
// immediate change of the tray icon. A command whose state does not allow it does nothing.
enum class Received { Ignored, QueueStart, QueueStop, QueueExit, HideIcon, ShowIcon };
Received ReceiveCommand(const std::string& text, int panelState);

}  // namespace vantorel::ui
