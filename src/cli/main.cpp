#include <iostream>

#include "cli/command.h"
#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/startup.h"

namespace vantorel::cli {

std::map<std::string, Command>& Commands() {
    static std::map<std::string, Command> commands;
    return commands;
}

void ConsoleHost::ShowBalloon(const std::string& title, const std::string& text, bool isError) {
    (isError ? std::cerr : std::cout) << title << ": " << text << "\n";
}

void ConsoleHost::ShowError(const std::string& caption, const std::string& text) {
    std::cerr << caption << "\n" << text << "\n";
}

bool ConsoleHost::Ask(const std::string& caption, const std::string& text) {
    std::cout << caption << ": " << text << (assumeYes ? " [yes]" : " [no, use --yes]") << "\n";
    return assumeYes;
}

bool Context::LoadPanel() {
    panel = std::make_unique<Panel>(os, host, clock);
    InitStartupValues(*panel, debug ? std::vector<std::string>{"/debug"} : args, root);
    if (root) panel->Title = "Vantorel";
    auto fail = [&](const StartupFailure& failure, const std::string& hint) {
        host.ShowError(failure.caption, failure.text);
        std::cerr << hint << "\n";
        return false;
    };
    if (auto failure = ReadPanelIni(*panel)) {
        return fail(*failure, "(no " + panel->Path("userdata/init.ini") +
                                  "; point --root at a Vantorel root folder)");
    }
    // Without a window there is no language chooser: a fresh root folder speaks English.
    if (panel->LangName.empty()) panel->LangName = "English";
    if (auto failure = CheckProfileAndLanguage(*panel)) {
        return fail(*failure,
                    "(profile " + panel->Path("userdata/profiles/" + panel->ProfileName + ".ini") +
                        ", language " +
                        panel->Path("modules/system/langs/" + panel->LangName + ".xml") + ")");
    }
    try {
        ChangeLang(*panel);
    } catch (const std::exception& error) {
        std::cerr << "vantorelctl: " << error.what() << "\n";
        return false;
    }
    return true;
}

namespace {

int Usage(std::ostream& out) {
    out << "usage: vantorelctl [--root DIR] [--debug] COMMAND [ARGS]\n\ncommands:\n";
    for (const auto& [name, command] : Commands()) {
        out << "  " << name << std::string(name.size() < 10 ? 10 - name.size() : 1, ' ')
            << command.summary << "\n";
    }
    out << "\n--root DIR  the Vantorel root folder (default: the folder of this program)\n"
           "--debug     write the detailed trace lines to userdata/logs/main.log\n";
    return 2;
}

}  // namespace

}  // namespace vantorel::cli

int main(int argc, char** argv) {
    using namespace vantorel::cli;
    Context context;
    std::string name;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc) {
            context.root = argv[++i];
        } else if (arg.rfind("--root=", 0) == 0) {
            context.root = arg.substr(7);
        } else if (arg == "--debug") {
            context.debug = true;
        } else if (arg == "--yes" || arg == "-y") {
            context.host.assumeYes = true;
        } else if (arg == "--help" || arg == "-h") {
            Usage(std::cout);
            return 0;
        } else if (name.empty()) {
            name = arg;
        } else {
            context.args.push_back(arg);
        }
    }
    auto found = Commands().find(name);
    if (found == Commands().end()) {
        if (!name.empty()) std::cerr << "vantorelctl: unknown command '" << name << "'\n";
        return Usage(std::cerr);
    }
    try {
        return found->second.run(context);
    } catch (const std::exception& error) {
        std::cerr << "vantorelctl: " << error.what() << "\n";
        return 1;
    }
}
