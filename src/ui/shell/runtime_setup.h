#pragma once

#include <string>
#include <vector>

#include "core/settings/panel.h"

namespace vantorel::ui {

class ProgressWindow;

// The shared libraries `ldd` reports as "not found" in its output, each once, in order.
std::vector<std::string> MissingInLddOutput(const std::string& output);

// The Debian packages that may ship a library, most likely first: the distribution's naming
// rule for library packages (libfoo.so.3 -> libfoo3, libfoo2.so.0 -> libfoo2-0), then the bare
// name, which several long-standing libraries keep (libxml2). Empty for a name that is no soname.
std::vector<std::string> PackageCandidates(const std::string& soname);

// The runtime check of the module programs of the current profile: their missing libraries,
// and the packages (known to the package manager) that provide them. The question offers to
// install those with the desktop's elevation (pkexec), with progress; `quietWhenComplete` keeps
// the check silent when nothing is missing (the automatic check on a new machine).
void RuntimeSetup(Panel& panel, ProgressWindow& progress, bool quietWhenComplete);

}  // namespace vantorel::ui
