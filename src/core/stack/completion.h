#pragma once

#include <vector>

#include "core/modules/module_table.h"

namespace vantorel {

// Waits until every launched module owns its port (cron: runs; a database: takes a client), at
// most `start` seconds in half-second passes. Returns the modules that did not come up, in check
// order.
std::vector<Module> LaunchCheck(Panel& panel);

// Notes how long each module's log is before the launch, so a module that does not come up is
// reported with what it wrote in this start only.
void RememberLogSizes(Panel& panel);

// The end of a start: declares the stack running, or names each module that did not come up,
// with why in its own words (whether it runs, the last lines of its log), stops everything
// again, and shows the first reason in a balloon and its log in the log viewer.
void CompleteStart(Panel& panel);

// The watchdog attends a running stack outside debug mode, where the modules run in consoles the
// user closes at will.
bool WatchdogWanted(const Panel& panel);

// Runs the profile's autostart list once: each line, with placeholders replaced, that names an
// existing file is opened.
void RunAutostartList(Panel& panel);

// Elapsed seconds since `since` as the start and stop report them, e.g. "4.512".
std::string ElapsedSeconds(const Panel& panel, std::uint64_t since);

}  // namespace vantorel
