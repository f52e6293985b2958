#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel {

// One module of the current profile as a fresh snapshot sees it.
struct ModuleStatus {
    std::string module;  // the build's folder name (the driver setting), e.g. "Nginx-1.22"
    // "running" (owns its port), "no port" (runs, port not its own), "not visible" (something
    // listens on its port whose process this user may not see: another user's), "stopped"
    std::string state;
    std::uint32_t pid = 0;  // the port's owner when it is ours, else a process of the program
    std::string port;
    std::string owner;  // executable holding the port, empty when nobody holds it
};

// Every module the profile uses, in launch order. The panel's process and port tables are left
// as they were, so a status asked in the middle of a start or a stop does not disturb it.
std::vector<ModuleStatus> StackStatus(Panel& panel);

// True when every module listed owns its port.
bool AllRunning(const std::vector<ModuleStatus>& modules);
// True when a module's port is held by a process this user cannot see.
bool AnyNotVisible(const std::vector<ModuleStatus>& modules);

}  // namespace vantorel
