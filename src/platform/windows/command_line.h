#pragma once

#include <string>
#include <vector>

namespace vantorel {

// The command line CreateProcessW gets: each argument quoted so that the C runtime's parser (and
// CommandLineToArgvW) gives the program exactly the arguments it was handed, blanks, quotes and
// trailing backslashes included. No shell reads it, so nothing else is special.
std::wstring BuildCommandLine(const std::string& program, const std::vector<std::string>& args);

}  // namespace vantorel
