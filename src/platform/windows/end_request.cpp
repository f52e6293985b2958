#include "platform/end_request.h"

// windows.h (Winsock 2 before it) first: the headers after it need its types.
#include <windows.h>

#include <csignal>

namespace vantorel {

namespace {

void (*g_handler)(int) = nullptr;
// Set by every end request while an event loop watches them; reset when the loop takes it.
HANDLE g_endEvent = nullptr;

// Ctrl+Break, a closed console, the log-off and the shutdown arrive on a thread of their own:
// the handler sets its flag and the program ends in its own time (the system waits for it).
BOOL WINAPI OnConsoleEvent(DWORD event) {
    if (g_endEvent) SetEvent(g_endEvent);
    if (g_handler) g_handler(event == CTRL_C_EVENT ? SIGINT : SIGTERM);
    return g_endEvent || g_handler ? TRUE : FALSE;
}

// Registered once, however many callers want the requests.
void HandleConsoleEvents() {
    static const bool registered = SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
    (void)registered;
}

}  // namespace

void CatchEndRequests(void (*handler)(int)) {
    g_handler = handler;
    HandleConsoleEvents();
    std::signal(SIGTERM, handler);
}

std::intptr_t WatchEndRequests() {
    if (!g_endEvent) {
        g_endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!g_endEvent) return -1;
    }
    HandleConsoleEvents();
    return reinterpret_cast<std::intptr_t>(g_endEvent);
}

void TakeEndRequest() {
    ResetEvent(g_endEvent);
}

}  // namespace vantorel
