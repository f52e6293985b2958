#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/assoc_array.h"
#include "core/settings/host.h"
#include "platform/platform.h"

namespace vantorel {

struct WatchdogRecord;

// "yyyy-mm-dd hh:mm:ss" in local time, as the main log stamps its lines.
std::string LogStamp(std::chrono::system_clock::time_point when);

// The panel's state: what would be globals in a single-window program lives here and is passed
// by reference. Field names are the panel's vocabulary.
struct Panel {
    Panel(Platform& os, PanelHost& host, Clock& clock) : Os(os), Host(host), Time(clock) {}

    Platform& Os;
    PanelHost& Host;
    Clock& Time;

    TAssocArray Settings;

    // From init.ini.
    std::string ProfileName = "Default";
    std::string LangName;
    std::string RemotePort = "1515";
    // The remote page listens on this address; only the loopback one may go without a password.
    std::string RemoteAddress = "0.0.0.0";
    // Names besides its own address under which the page answers (a name the user gave the
    // machine); any other Host is refused.
    std::vector<std::string> RemoteHostNames;
    std::string RemoteLogin = "admin";
    std::string RemotePassword;
    bool RemoteEnabled = false;
    std::string DnsTtl = "60";
    std::string InstallKey;
    long long SkippedVersion = 0;

    // Start-up values.
    std::string RootDir;
    std::string Title = "Vantorel";
    std::string ExeHash;
    std::string ServicePrefix;
    std::string SystemPath;
    std::string RunCopyDir;
    std::uint32_t OwnPid = 0;
    bool DebugTrace = false;
    bool VirtualDiskNeeded = false;
    bool IsAdmin = false;
    bool VistaOrLater = true;

    // Run time.
    std::string WebDir;
    std::string WebHost;
    int PanelState = 0;  // 0 stopped, 1 busy, 2 running
    bool PanelReady = false;
    bool ExitRequested = false;
    bool HostsWritable = false;
    // The lines a user without the privileged helper must put into the hosts file by hand were
    // shown once; the next write only says it failed.
    bool HostsHelperHinted = false;
    // The size of each module's log when the modules were launched (full path -> bytes).
    std::map<std::string, std::size_t> LaunchLogSizes;
    std::uint64_t StartTick = 0;  // when the running start or stop began
    // The watchdog runs while this is set; a tick already at work makes the next one return at
    // once instead of starting the same processes twice. What it knows of the modules of the
    // current start is in `Watched` (core/stack/watchdog.h).
    bool WatchdogActive = false;
    bool WatchdogBusy = false;
    std::shared_ptr<WatchdogRecord> Watched;

    // Domain tables, made anew by every discovery.
    TAssocArray DomainGroups;              // group key -> its hosts joined with ';'
    TAssocArray SitePaths;                 // host -> document root, forward slashes
    TAssocArray SiteFolders;               // host -> site folder on the real path
    TAssocArray AliasTargets;              // alias -> host it points to
    TAssocArray HostAliases;               // host -> its aliases, each followed by a blank
    std::vector<std::string> MenuDomains;  // every host, in group order
    // host -> the PHP build it runs on when that is not `phpdriver`; made at each start.
    TAssocArray SitePhp;

    // Process and port tables, made anew by every snapshot.
    TAssocArray PidPaths;                   // pid -> executable path (or bare name when unreadable)
    TAssocArray PidPorts;                   // pid -> last port seen for it
    TAssocArray PathPids;                   // path key -> pid of the last process with that path
    TAssocArray PathCounts;                 // path key -> number of processes with that path
    TAssocArray PortPids;                   // port -> owning pid
    TAssocArray PortPaths;                  // port -> owner's executable path
    TAssocArray LocalAddresses;             // IPv4 address -> interface description
    std::vector<std::string> StackModules;  // the module executables a start and a stop end

    // A setting, a derived variable or a language text; "Index out of bound" when missing.
    const std::string& Var(const std::string& key) const { return Settings.GetVar(key); }

    // Paths under the root folder, spelled with this system's separator.
    std::string Path(const std::string& relative) const;

    // Sees every event line as it is written to the main log (never a trace line): the local
    // channel streams them to the copy that asked for a start or a stop. Empty when unused.
    std::function<void(const std::string& line)> EventTap;

    // The main log; see main_log.cpp.
    void Log(const std::string& message);
    // A trace line: written only when the panel runs with tracing on.
    void Trace(const std::string& message);
    // A trace line without the date and time (the system's description at start-up).
    void TraceUnstamped(const std::string& message);
    void SleepS(int pause, int count);
    void SleepM(int pause);
    // Looks at `ready` at once and then every kLookInterval ms, the host's events handled in
    // between, until it holds or `limitMs` has passed (a look always comes first, so a limit of
    // 0 still looks once). The limit is kept both by the monotonic clock and by the number of
    // looks, so a clock that does not sleep (tests) still ends it. True when `ready` held.
    bool WaitUntil(long long limitMs, const std::function<bool()>& ready);
    static constexpr int kLookInterval = 50;
    void DumpMap(const TAssocArray& map, const std::string& name);

  private:
    // Appends one line, stamped unless told otherwise; returns it as written (without the line
    // end).
    std::string AppendLogLine(const std::string& message, bool stamped = true);
};

}  // namespace vantorel
