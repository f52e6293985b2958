#include "platform/end_request.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <csignal>

namespace vantorel {

namespace {

void (*g_handler)(int) = nullptr;

// Ctrl+Break, a closed console, the log-off and the shutdown arrive on a thread of their own:
// the handler sets its flag and the program ends in its own time (the system waits for it).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (!g_handler) return FALSE;
    g_handler(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return TRUE;
}

}  // namespace

void CatchEndRequests(void (*handler)(int)) {
    g_handler = handler;
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    std::signal(SIGTERM, handler);
}

}  // namespace vantorel
