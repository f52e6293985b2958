#pragma once

namespace vantorel {

// Calls `handler` when the user or the system asks the program to end (Ctrl+C, a kill, the
// console window closing); it runs in a signal handler or on a system thread, so it may only set
// a flag. A broken pipe or a lost terminal does not end the program.
void CatchEndRequests(void (*handler)(int));

}  // namespace vantorel
