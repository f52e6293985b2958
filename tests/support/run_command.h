#pragma once

#include <string>

namespace vantorel::test {

struct CommandResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;  // standard output and standard error together
};

// Runs a shell command line and collects what it prints.
CommandResult RunCommand(const std::string& commandLine);

// The built vantorelctl, for tests that drive the program as a user would.
std::string VantorelCtl();

}  // namespace vantorel::test
