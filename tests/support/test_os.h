#pragma once

#include <optional>
#include <string>

namespace vantorel::test {

// The operating-system side of the test helpers, one file per system.

// A new, empty folder of this user's below the system's temporary folder.
std::string MakeTempFolder();
// Sets the panel process's environment variable, or removes it for nullopt.
void RestoreEnv(const std::string& name, const std::optional<std::string>& value);

}  // namespace vantorel::test
