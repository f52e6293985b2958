#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/panel.h"
#include "core/settings/variables.h"

namespace vantorel {

// What a check of the start decides: the start goes on, or it is refused (the reason is already
// in the main log, and the caller ends the start the common way).
enum class StartCheck { GoOn, Refused };

// A path as the panel compares it: lower-cased only where the system ignores the case of paths.
std::string FoldPath(const Panel& panel, const std::string& path);
// Key of an executable in PathPids and PathCounts: upper-case hex MD5 of the folded path.
std::string PathKey(const Panel& panel, const std::string& path);
// Two paths name the same program (case ignored only where the system ignores it).
bool SamePath(const Panel& panel, const std::string& a, const std::string& b);

// Sets StackModules: the module executables a start and a stop end and wait for, built from the
// driver settings as they are now (a module that is not used gives a path that never runs). A
// driver setting that cannot be read (missing or empty) stands for every build of its kind found
// under modules/, so a damaged profile never keeps a stop from ending what runs.
void MakeStackModules(Panel& panel);

// Processes that are never ended: the operating system's own and the panel itself.
bool IsProtectedProcess(const Panel& panel, const ProcessInfo& process);

// The folded executable path of a process, or its bare folded name when the path cannot be read.
// A program started through the virtual drive (or through a link to the root folder) is given
// its path under RootDir, so it is recognised either way.
std::string ProcessPathOf(const Panel& panel, const ProcessInfo& process);

// Rebuilds PidPaths, PidPorts, PathPids and PathCounts from a fresh snapshot, and with
// `withPorts` the port tables too.
bool SnapshotProcesses(Panel& panel, bool withPorts, bool dnsPort, bool anyAddress);

// Ends every process whose path is in `paths`, with its children and grandchildren of the same
// file name (the workers of a server); other programs it started are left alone.
bool KillByPaths(Panel& panel, const std::vector<std::string>& paths);

// Ends a process and its descendants down to the third generation, sparing protected processes.
// A protected process's descendants are spared too: on Linux every process descends from pid 1.
bool KillTreeByPid(Panel& panel, std::uint32_t pid);

// Waits up to `startLimit` seconds for the program to appear, then up to `endLimit` seconds for
// it to end. A negative limit skips that half.
void WaitForProcess(Panel& panel, int startLimit, int endLimit, const std::string& path);

// True when a process of StackModules runs, from a fresh snapshot.
bool AnyStackModuleRuns(Panel& panel);

// Waits (at most 31 half-second passes) until no process of StackModules runs, looking as
// often as the panel looks; whatever survives is the caller's to judge.
constexpr int kStackModulesLimitMs = 31 * 500;
void WaitForStackModules(Panel& panel);
// Ends every process of the stack's modules and waits (as long as WaitForStackModules) until
// none is left, ending again what appears meanwhile.
void EndStackModules(Panel& panel);

// Ends every process whose program lies under the root folder's modules/, whatever the settings
// name: each is asked to end (a database shuts down cleanly), and what is left after `graceMs`
// is killed. For a stop that cannot trust the settings (its panel was killed). False when a
// process survived the kill too.
bool EndEveryModuleProcess(Panel& panel, long long graceMs);

}  // namespace vantorel
