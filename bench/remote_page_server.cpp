// The remote control page alone, for bench/remote_page.sh: serves the page of a root folder's
// stopped panel on 127.0.0.1 until it is ended, and prints the port it listens on (PORT 0: any).
// Usage: remote_page_server ROOT PORT PASSWORD
#include <QCoreApplication>
#include <cstdio>

#include "core/settings/settings_load.h"
#include "core/stack/stack_control.h"
#include "platform/posix/posix_platform.h"
#include "ui/tray/remote_server.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ROOT PORT PASSWORD\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    vantorel::PosixPlatform os;
    vantorel::PanelHost host;
    vantorel::Clock clock;
    vantorel::Panel panel(os, host, clock);
    panel.RootDir = argv[1];
    panel.LangName = "English";
    vantorel::ChangeLang(panel);
    panel.MenuDomains = {"one.test", "two.test", "three.test"};
    panel.RemoteEnabled = true;
    panel.RemoteAddress = "127.0.0.1";
    panel.RemotePort = argv[2];
    panel.RemotePassword = argv[3];
    vantorel::PanelStack stack(panel);
    vantorel::ui::RemoteServer server(panel, stack);
    if (!server.Start()) {
        std::fprintf(stderr, "the page could not listen on port %s\n", argv[2]);
        return 1;
    }
    std::printf("%u\n", static_cast<unsigned>(server.Port()));
    std::fflush(stdout);
    return app.exec();
}
