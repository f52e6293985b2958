#pragma once

#include "core/settings/panel.h"

namespace vantorel {

// One tick of the FastCGI watchdog (every two seconds while the stack runs with Nginx alone):
// every pool port that nobody listens on gets a new php-cgi. It pauses nothing but itself, so a
// command handed over by a second copy in the meantime is not lost.
void WatchdogTick(Panel& panel);

}  // namespace vantorel
