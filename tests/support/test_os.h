#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace vantorel::test {

// The operating-system side of the test helpers, one file per system.

// A new, empty folder of this user's below the system's temporary folder.
std::string MakeTempFolder();
// The constants of the panel fixture's platform. The unit tests' expectations are spelled with
// Linux's (separators, program names without ".exe", /etc/hosts), so the Windows test run keeps
// them for the core's logic; the Windows spellings have tests of their own.
const PlatformConstants& FixtureConstants();
// False where files have no permission bits beyond a read-only flag (Windows): a private
// file's privacy is not in its mode there.
bool HasFileModes();
// False where the programs menu's shortcuts are only the links the Windows shell reads: desktop
// entries, and links made up byte by byte for our own reader, are none there.
bool ReadsMadeUpShortcuts();
// Sets the panel process's environment variable, or removes it for nullopt.
void RestoreEnv(const std::string& name, const std::optional<std::string>& value);

}  // namespace vantorel::test
