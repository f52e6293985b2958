#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/leave_root.h"
#include "ui/shell/app_info.h"
#include "ui/shell/panel_app.h"
#include "ui/shell/panel_application.h"

// The tray panel. Only the first argument is a command (/start, /stop, ...); `--root DIR`
// anywhere names the root folder instead of the program's own folder (the demo, tests).
int main(int argc, char** argv) {
    if (const std::string error = vantorel::LeaveRoot(argc, argv, "--root"); !error.empty()) {
        std::fprintf(stderr, "Vantorel: %s\n", error.c_str());
        return 1;
    }
    vantorel::ui::PanelApplication app(argc, argv);
    QApplication::setApplicationName(vantorel::ui::ApplicationTitle());
    QApplication::setQuitOnLastWindowClosed(false);
    std::vector<std::string> args;
    std::optional<std::string> root;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else {
            args.push_back(arg);
        }
    }
    vantorel::ui::PanelApp panel(std::move(args), std::move(root));
    int exitCode = 0;
    if (!panel.Start(exitCode)) return exitCode;
    return QApplication::exec();
}
