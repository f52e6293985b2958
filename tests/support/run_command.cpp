/*
 * Runs shell commands through popen with standard error joined to the pipe, and finds vantorelctl
 * under the folder VANTOREL_BINARY_DIR names.
 */
#include "support/run_command.h"

#include <sys/wait.h>

#include <cstdio>

namespace vantorel::test {

CommandResult RunCommand(const std::string& commandLine) {
    CommandResult result;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        result.out.append(buffer, n);
    int status = pclose(pipe);
    // A command ended by a signal reports -1, as does a failed popen.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string VantorelCtl() {
    return std::string(VANTOREL_BINARY_DIR) + "/vantorelctl";
}

}  // namespace vantorel::test
