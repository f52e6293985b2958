#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/panel.h"
#include "platform/native_platform.h"

namespace vantorel::cli {

// The console front end: event lines go to standard output, errors to standard error, and
// questions are answered from the command's flags.
class ConsoleHost : public PanelHost {
  public:
    void ShowBalloon(const std::string& title, const std::string& text, bool isError) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    bool Ask(const std::string& caption, const std::string& text) override;
    void Pump() override {
        if (onPump) onPump();
    }

    bool assumeYes = false;
    // What a panel that serves the local channel does between the slices of a wait.
    std::function<void()> onPump;
};

// What every command gets: its arguments and a panel whose root folder is found and whose
// settings and language are loaded.
struct Context {
    std::vector<std::string> args;  // after the command name, global options removed
    std::optional<std::string> root;
    bool debug = false;

    NativePlatform os;
    ConsoleHost host;
    Clock clock;
    std::unique_ptr<Panel> panel;

    // Finds the root folder, checks init.ini, the profile and the language file, and loads the
    // settings. Prints the reason and returns false when the panel could not start.
    bool LoadPanel();
};

using CommandFn = std::function<int(Context&)>;

struct Command {
    std::string summary;  // empty: not listed in the help (internal commands)
    CommandFn run;
};

std::map<std::string, Command>& Commands();

// Registers a command from its own source file.
struct RegisterCommand {
    RegisterCommand(const std::string& name, const std::string& summary, CommandFn run) {
        Commands()[name] = {summary, std::move(run)};
    }
};

}  // namespace vantorel::cli
