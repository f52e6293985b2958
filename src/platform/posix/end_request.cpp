/*
 * Turns SIGINT, SIGTERM and SIGHUP into bytes on a self-pipe. WatchEndRequests returns the read
 * end for an event loop to watch, and TakeEndRequest takes one byte per request seen.
 * CatchEndRequests instead installs a given handler directly.
 */
#include "platform/end_request.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <initializer_list>

namespace vantorel {

namespace {

// The self-pipe a signal handler may write to: [0] is watched, [1] written.
int g_endPipe[2] = {-1, -1};

void OnEndSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = write(g_endPipe[1], &byte, 1);
}

}  // namespace

void CatchEndRequests(void (*handler)(int)) {
    std::signal(SIGINT, handler);
    std::signal(SIGTERM, handler);
    std::signal(SIGHUP, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
}

std::intptr_t WatchEndRequests() {
    // The socket pair is created on the first call only, and later calls reuse it.
    if (g_endPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_endPipe) != 0)
        return -1;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART keeps interrupted system calls elsewhere from failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
    return g_endPipe[0];
}

void TakeEndRequest() {
    char byte;
    [[maybe_unused]] auto got = read(g_endPipe[0], &byte, 1);
}

}  // namespace vantorel
