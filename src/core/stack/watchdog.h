#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "core/modules/module_table.h"

namespace vantorel {

// A module is given up when it ends this often within this time: starting it again only fills
// the main log while the cause (a broken configuration, a full disk) stays.
constexpr std::size_t kGiveUpEnds = 5;
constexpr std::uint64_t kGiveUpWindowMs = 120000;

// One module the watchdog attends; each port of PHP's pool is one of its own.
struct AttendedModule {
    Module module = Module::Apache;
    int poolPort = 0;                // PHP: the pool port this one stands for
    std::uint32_t pid = 0;           // its process as the last tick saw it; 0 before it was seen
    std::deque<std::uint64_t> ends;  // tick counts of its ends within the give-up window
    bool givenUp = false;
    // A site's own PHP pool, which the start does not wait for: until it is first seen it may
    // still be coming up, and is only counted gone once the start's limit has passed.
    bool awaited = false;
};

// What the watchdog knows of the stack of one start.
struct WatchdogRecord {
    std::uint64_t startTick = 0;  // the start it belongs to (Panel::StartTick)
    std::uint64_t madeTick = 0;   // when the record was made (the first tick after the start)
    std::vector<AttendedModule> modules;
};

// One tick of the watchdog (every two seconds while the stack runs, outside debug mode). Every
// module the start launched that no longer runs (PHP: a pool port nobody listens on) is started
// again with its own command line, with a line in the main log naming it; one that ended
// kGiveUpEnds times within kGiveUpWindowMs is left stopped instead, with a line, an error
// balloon and the amber tray image, until the next start. The modules are detached from the
// panel, so how one ended cannot be known, only that it is gone. A tick pauses nothing but
// itself, so a command handed over by a second copy in the meantime is not lost.
void WatchdogTick(Panel& panel);

// The tray image for the panel's state: 0 stopped, 1 busy, 2 running; 1 (amber) too while the
// stack runs with a module given up.
int TrayImage(const Panel& panel);

}  // namespace vantorel
