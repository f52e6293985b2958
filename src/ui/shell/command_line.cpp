#include "ui/shell/command_line.h"

#include <array>
#include <utility>

namespace vantorel::ui {

namespace {

constexpr std::array<std::pair<PanelCommand, const char*>, 8> kCommands{{
    {PanelCommand::Debug, "/debug"},
    {PanelCommand::Start, "/start"},
    {PanelCommand::Restart, "/restart"},
    {PanelCommand::Stop, "/stop"},
    {PanelCommand::Exit, "/exit"},
    {PanelCommand::Hide, "/hide"},
    {PanelCommand::Show, "/show"},
    {PanelCommand::Wait, "/wait"},
}};

}  // namespace

PanelCommand ParseCommand(const std::vector<std::string>& args) {
    if (args.empty()) return PanelCommand::None;
    for (const auto& [command, text] : kCommands) {
        if (args.front() == text) return command;
    }
    return PanelCommand::None;
}

bool IsForwarded(PanelCommand command) {
    switch (command) {
        case PanelCommand::Start:
        case PanelCommand::Restart:
        case PanelCommand::Stop:
        case PanelCommand::Exit:
        case PanelCommand::Hide:
        case PanelCommand::Show:
            return true;
        default:
            return false;
    }
}

std::string CommandText(PanelCommand command) {
    for (const auto& [known, text] : kCommands) {
        if (known == command) return text;
    }
    return {};
}

Received ReceiveCommand(const std::string& text, int panelState) {
    if (text == "/start") return panelState == 0 ? Received::QueueStart : Received::Ignored;
    if (text == "/restart") return panelState == 2 ? Received::QueueStart : Received::Ignored;
    if (text == "/stop") return panelState == 2 ? Received::QueueStop : Received::Ignored;
    if (text == "/exit") return Received::QueueExit;
    if (text == "/hide") return Received::HideIcon;
    if (text == "/show") return Received::ShowIcon;
    return Received::Ignored;
}

}  // namespace vantorel::ui
