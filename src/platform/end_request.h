#pragma once

#include <cstdint>

namespace vantorel {

// Calls `handler` when the user or the system asks the program to end (Ctrl+C, a kill, the
// console window closing); it runs in a signal handler or on a system thread, so it may only set
// a flag. A broken pipe or a lost terminal does not end the program.
void CatchEndRequests(void (*handler)(int));

// End requests for a program with an event loop (the tray panel): from now on each request (a
// kill, Ctrl+C, a hang-up of its terminal, a console's close) makes the returned handle ready, a
// socket to read from on POSIX systems, an event to wait for on Windows, so the loop handles it
// like any other event. -1 when no such handle can be made.
std::intptr_t WatchEndRequests();
// Called once the handle is ready: takes the request, so the handle waits for the next one.
void TakeEndRequest();

}  // namespace vantorel
