/*
 * Maps the panel's command words to PanelCommand values through a single table, used both to parse
 * the first argument and to give the text sent over the channel, so the two directions stay the
 * same. Only the first argument is compared, exactly and case-sensitively.
 */
#include "ui/shell/command_line.h"

#include <array>
#include <utility>

namespace vantorel::ui {

namespace {

// The array size must match the number of entries. None has no entry, which is why
// CommandText(None) finds nothing.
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
    // With no arguments there is no command; later arguments are never looked at.
    if (args.empty()) return PanelCommand::None;
    for (const auto& [command, text] : kCommands) {
        if (args.front() == text) return command;
    }
    return PanelCommand::None;
}

bool IsForwarded(PanelCommand command) {
    // Debug and Wait are handled by the copy that receives them, and None falls to the default as
    // well.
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
    // Only None reaches this line, since every other value has a table entry.
    return {};
}

}  // namespace vantorel::ui
