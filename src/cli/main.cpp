/*
 * Entry point of vantorelctl. It parses the global options and looks the command up in the
 * registry that each RegisterCommand fills during static initialization. It leaves root for every
 * command except helper, then runs the command with a Context. The file also holds the console
 * host, which answers questions from --yes. It also holds Context::LoadPanel, which builds the
 * panel and loads init.ini, the profile and the language before a command uses them.
 */
#include <iostream>

#include "cli/command.h"
#include "core/control/protocol.h"
#include "core/settings/errors.h"
#include "core/settings/settings_load.h"
#include "core/settings/startup.h"
#include "platform/leave_root.h"

namespace vantorel::cli {

std::map<std::string, Command>& Commands() {
    // A function-local static is made on first call, so registrations in other files work during
    // static initialization whatever their order.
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
    // Questions are never read from the terminal: the answer is assumeYes, and the printed line
    // says which answer was taken.
    std::cout << caption << ": " << text << (assumeYes ? " [yes]" : " [no, use --yes]") << "\n";
    return assumeYes;
}

bool Context::LoadPanel() {
    // Each call builds a new panel and replaces any earlier one.
    panel = std::make_unique<Panel>(os, host, clock);
    // With --debug the startup values get only "/debug", not the command's own arguments.
    InitStartupValues(*panel, debug ? std::vector<std::string>{"/debug"} : args, root);
    if (root) panel->Title = "Vantorel";
    // Shows the failure through the host, prints a hint naming the files to check on standard
    // error, and makes LoadPanel return false.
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
    // Runs after the English default, so a fresh root folder is checked with English as its
    // language.
    if (auto failure = CheckProfileAndLanguage(*panel)) {
        return fail(*failure,
                    "(profile " + panel->Path("userdata/profiles/" + panel->ProfileName + ".ini") +
                        ", language " +
                        panel->Path("modules/system/langs/" + panel->LangName + ".xml") + ")");
    }
    try {
        // ChangeLang reports its errors as exceptions; they are turned into one error line and a
        // false return.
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
        // Commands with an empty summary, such as serve, stay out of the help. The map lists the
        // others in name order.
        if (command.summary.empty()) continue;
        // Names are padded to a 10-wide column; longer names get one space.
        out << "  " << name << std::string(name.size() < 10 ? 10 - name.size() : 1, ' ')
            << command.summary << "\n";
    }
    out << "\n--root DIR  the Vantorel root folder (default: the folder of this program)\n"
           "--debug     write the detailed trace lines to userdata/logs/main.log\n"
           "--yes, -y   answer yes to the questions a command asks\n"
           "--version   print the version and end\n"
           "\nOne panel holds a root folder at a time: start leaves a headless panel that keeps\n"
           "the stack attended until stop; start, stop, restart and status go to the panel\n"
           "holding the root folder (also the tray panel) and print its lines as they come.\n"
           "\nexit status:\n"
           "  0  done\n"
           "  1  the command failed (the start was refused or a module did not come up;\n"
           "     userdata/logs/main.log says why), or the root folder could not be loaded\n"
           "  2  unknown command or option\n"
           "  3  status: a module of the profile does not own its port\n"
           "  4  the panel holding the root folder refused the command or did not answer\n";
    // Usage always returns kExitUsage; main ignores that value for --help and exits 0.
    return kExitUsage;
}

}  // namespace

}  // namespace vantorel::cli

int main(int argc, char** argv) {
    using namespace vantorel::cli;
    Context context;
    std::string name;
    // Options may come before or after the command name. The first non-option word is the command,
    // and every later word goes to args. A bare --root as the last word has no value and is taken
    // as a word.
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
        } else if (arg == "--version") {
            // --version and --help end the program at once, before any command is looked up.
            std::cout << "vantorelctl " << VANTOREL_VERSION << "\n";
            return 0;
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
        // With no command given, only the usage is printed, without the unknown-command line.
        if (!name.empty()) std::cerr << "vantorelctl: unknown command '" << name << "'\n";
        return Usage(std::cerr);
    }
    // Installing the helper is the one command that needs root itself.
    if (name != "helper") {
        // LeaveRoot gets the full command line and the --root option name. A non-empty error means
        // the command does not run.
        if (const std::string error = vantorel::LeaveRoot(argc, argv, "--root"); !error.empty()) {
            std::cerr << "vantorelctl: " << error << "\n";
            return vantorel::kExitFailed;
        }
    }
    try {
        // Exceptions from a command become one error line and kExitFailed instead of ending the
        // program uncaught.
        return found->second.run(context);
    } catch (const std::exception& error) {
        std::cerr << "vantorelctl: " << error.what() << "\n";
        return vantorel::kExitFailed;
    }
}
