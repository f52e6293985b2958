#include "core/stack/completion.h"

#include <charconv>
#include <filesystem>

#include "base/file_io.h"
#include "core/config/environment.h"
#include "core/config/http_config.h"
#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/stack/database_password.h"
#include "core/stack/database_ready.h"
#include "core/stack/stop.h"

namespace vantorel {

namespace {

// How much of a failed module's own words the main log and the balloon show.
constexpr std::size_t kReasonLines = 5;
constexpr std::size_t kReasonLineLength = 300;

// One module the check waits for.
struct Pending {
    Module module;
    const char* portKey;  // nullptr: no port, the process must run (cron)
    bool pending;
    bool freshDnsTables;  // looked up in the tables taken with the DNS port and the pool address
};

bool OwnsPort(Panel& panel, const std::string& port, std::initializer_list<Module> modules) {
    if (!panel.PortPaths.IsSet(port)) return false;
    const std::string& owner = panel.PortPaths.GetVar(port);
    for (Module module : modules) {
        if (SamePath(panel, owner, ProgramPath(panel, panel.RootDir, module))) return true;
    }
    return false;
}

bool CameUp(Panel& panel, const Pending& item) {
    switch (item.module) {
        case Module::Cron:
            return panel.PathPids.IsSet(
                PathKey(panel, ProgramPath(panel, panel.RootDir, Module::Cron)));
        case Module::Dns:
            return OwnsPort(panel, "53", {Module::Dns});
        case Module::Apache:
            return OwnsPort(panel, panel.Settings.GetVar("httpport"),
                            {Module::Apache, Module::Nginx});
        default:
            return OwnsPort(panel, panel.Settings.GetVar(item.portKey), {item.module}) &&
                   AcceptsClients(panel, item.module);
    }
}

std::vector<Pending> PendingModules(const Panel& panel) {
    const TAssocArray& s = panel.Settings;
    const bool ftp = FtpReady(panel);
    const bool cron = FileExists(ProgramPath(panel, panel.RootDir, Module::Cron)) &&
                      FileExists(panel.Path("modules/cron/cron.tab"));
    const bool http = s.GetVar("httpdriver") != "none";
    return {
        {Module::Apache, "httpport", http, false},
        {Module::PhpCgi, "phpport", http && !ContainsNoCase(s.GetVar("httpdriver"), "Apache"),
         true},
        {Module::MySql, "mysqlport", IsChosen(panel, Module::MySql), false},
        {Module::PostgreSql, "postgresqlport", IsChosen(panel, Module::PostgreSql), false},
        {Module::MongoDb, "mongodbport", IsChosen(panel, Module::MongoDb), false},
        {Module::Memcached, "memcacheport", IsChosen(panel, Module::Memcached), false},
        {Module::Redis, "redisport", IsChosen(panel, Module::Redis), false},
        {Module::Dns, nullptr, IsChosen(panel, Module::Dns), true},
        {Module::Ftp, "ftpport", ftp, false},
        {Module::Cron, nullptr, cron, false},
    };
}

bool Runs(Panel& panel, Module module) {
    return panel.PathPids.IsSet(PathKey(panel, ProgramPath(panel, panel.RootDir, module)));
}

// The last lines a log got since the start began, blank lines left out, each cut to a length a
// log line and a balloon can show.
std::vector<std::string> NewLogLines(const Panel& panel, const std::string& file) {
    std::optional<std::string> text = ReadWholeFile(file);
    if (!text) return {};
    const auto known = panel.LaunchLogSizes.find(file);
    std::size_t from = known == panel.LaunchLogSizes.end() ? 0 : known->second;
    // A log that is shorter now was cleared or replaced: all of it is new.
    if (from > text->size()) from = 0;
    std::vector<std::string> lines;
    for (std::string& line : Split('\n', text->substr(from))) {
        std::string trimmed = Trim(line);
        if (trimmed.empty()) continue;
        if (trimmed.size() > kReasonLineLength)
            trimmed = trimmed.substr(0, kReasonLineLength) + "...";
        lines.push_back(std::move(trimmed));
    }
    if (lines.size() > kReasonLines) lines.erase(lines.begin(), lines.end() - kReasonLines);
    return lines;
}

// Why a module did not come up, in its own words: whether it still runs, and what it wrote to
// its log (its standard error included) since the start began. The lines go to the main log;
// the summary (its last line) is returned for the balloon.
std::string ReportFailure(Panel& panel, Module module, const std::string& name,
                          const char* portKey) {
    const std::string file = ModuleLogFile(panel, module);
    const std::string shown =
        file.rfind(panel.RootDir, 0) == 0 && file.size() > panel.RootDir.size()
            ? file.substr(panel.RootDir.size() + 1)
            : file;
    const std::vector<std::string> lines = NewLogLines(panel, file);
    std::string state;
    if (!Runs(panel, module)) {
        state = Phrase(panel, "log_not_running", "{1} is not running", {name});
    } else if (portKey) {
        state = Phrase(panel, "log_not_listening", "{1} runs, but does not listen on port {2}",
                       {name, SettingText(panel, portKey)});
    } else {
        state = Phrase(panel, "log_not_ready", "{1} runs, but is not ready", {name});
    }
    if (lines.empty()) {
        panel.Log("    " + Phrase(panel, "log_wrote_nothing", "{1}; it wrote nothing to {2}",
                                  {state, shown}));
        return state;
    }
    panel.Log("    " + Phrase(panel, "log_last_lines",
                              "{1}; the last lines it wrote to {2}:", {state, shown}));
    for (const std::string& line : lines)
        panel.Log("      " + line);
    return lines.back();
}

}  // namespace

void RememberLogSizes(Panel& panel) {
    panel.LaunchLogSizes.clear();
    for (Module module : {Module::Apache, Module::Nginx, Module::PhpCgi, Module::MySql,
                          Module::PostgreSql, Module::MongoDb, Module::Redis, Module::Memcached,
                          Module::Dns, Module::Ftp, Module::Cron}) {
        const std::string file = ModuleLogFile(panel, module);
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(file, ec);
        if (!ec) panel.LaunchLogSizes[file] = static_cast<std::size_t>(size);
    }
}

std::string ElapsedSeconds(const Panel& panel, std::uint64_t since) {
    double seconds = static_cast<double>(panel.Os.TickCount() - since) / 1000.0;
    char text[32];
    auto result = std::to_chars(text, text + sizeof text, seconds);
    return std::string(text, result.ptr);
}

std::vector<Module> LaunchCheck(Panel& panel) {
    std::vector<Pending> items = PendingModules(panel);
    panel.Log("  " + panel.Settings.GetVar("sv104"));
    auto anyPending = [&](bool freshDnsTables) {
        for (const Pending& item : items) {
            if (item.pending && item.freshDnsTables == freshDnsTables) return true;
        }
        return false;
    };
    auto look = [&](bool onlyFresh) {
        for (Pending& item : items) {
            if (item.pending && (!onlyFresh || item.freshDnsTables)) {
                item.pending = !CameUp(panel, item);
            }
        }
    };
    // The limit is the 2 x `start` + 1 half-second passes; within it the panel looks as often as
    // it can, so the start ends as soon as the last module is up.
    panel.WaitUntil((2 * IntSetting(panel, "start") + 1) * 500, [&] {
        SnapshotProcesses(panel, true, false, false);
        if (panel.DebugTrace) {
            panel.DumpMap(panel.PortPaths, "Port2way");
            panel.DumpMap(panel.PidPorts, "Pid2port");
            panel.DumpMap(panel.PidPaths, "Pid2way");
        }
        // The PHP pool and DNS owning their port in the plain tables are up for sure; only while
        // they are not is a second snapshot taken with the DNS port and the pool's address (with
        // `ip` "*" the pool listens on 127.0.0.1, which the plain tables leave out). The plain
        // tables are then restored for whoever reads them next.
        look(false);
        if (anyPending(true)) {
            SnapshotProcesses(panel, true, true, false);
            look(true);
            SnapshotProcesses(panel, true, false, false);
        }
        return !anyPending(false) && !anyPending(true);
    });
    std::vector<Module> failed;
    for (const Pending& item : items) {
        if (item.pending) failed.push_back(item.module);
    }
    return failed;
}

void CompleteStart(Panel& panel) {
    const TAssocArray& s = panel.Settings;
    std::vector<Module> failed = LaunchCheck(panel);
    if (!failed.empty()) {
        const std::string prefix = s.GetVar("sv106") + " ";
        const bool httpFailed = failed.front() == Module::Apache;
        std::string balloon;
        std::string firstLog;
        const std::vector<Pending> rows = PendingModules(panel);
        for (Module module : failed) {
            if (module == Module::PhpCgi && httpFailed) continue;
            std::string name = module == Module::Ftp    ? "FTP Server"
                               : module == Module::Cron ? "Cron Server"
                                                        : s.GetVar(DriverKey(module));
            panel.Log("  " + prefix + name);
            const char* portKey = nullptr;
            for (const Pending& item : rows) {
                if (item.module == module) portKey = item.portKey;
            }
            // The HTTP server's row stands for the layout's programs: each is asked on its own.
            std::vector<std::pair<Module, std::string>> programs = {{module, name}};
            if (module == Module::Apache) {
                switch (HttpLayoutOf(s.GetVar("httpdriver"))) {
                    case HttpLayout::Nginx:
                        programs = {{Module::Nginx, "Nginx"}};
                        break;
                    case HttpLayout::ApacheBehindNginx:
                        programs = {{Module::Apache, "Apache"}, {Module::Nginx, "Nginx"}};
                        break;
                    default:
                        break;
                }
            }
            for (const auto& [program, programName] : programs) {
                const std::string reason = ReportFailure(panel, program, programName, portKey);
                if (balloon.empty()) {
                    balloon = prefix + name + ": " + reason;
                    firstLog = ModuleLogFile(panel, program);
                }
            }
        }
        panel.Log("  " + s.GetVar("sv74"));
        panel.PanelState = 2;
        MStop(panel);
        if (BoolSetting(panel, "balloon"))
            panel.Host.ShowBalloon(s.GetVar("servers_failed"), balloon, true);
        panel.Host.OpenLogViewerAt(firstLog);
        return;
    }
    // Before the user's hook, which may well use a database.
    GiveSuperusersThePassword(panel);
    panel.Trace("  Выполнение start bat");
    RunBatchHook(panel, "start", BindAddress(panel));
    if (WatchdogWanted(panel)) {
        panel.WatchdogActive = true;
        panel.Host.SetWatchdogTimer(true);
    }
    panel.Host.ShowStackLook(StackLook::Running);
    SetEnvValue(panel, "TMP", panel.Path("userdata/temp"));
    SetEnvValue(panel, "TEMP", panel.Path("userdata/temp"));
    panel.Log("  " + s.GetVar("sv105") + ElapsedSeconds(panel, panel.StartTick) +
              s.GetVar("sv136"));
    if (BoolSetting(panel, "balloon"))
        panel.Host.ShowBalloon(s.GetVar("servers_running"), s.GetVar("sv1051"), false);
    panel.PanelState = 2;
    panel.Host.SetTrayImage(2);
}

bool WatchdogWanted(const Panel& panel) {
    return !BoolSetting(panel, "debugmode");
}

void RunAutostartList(Panel& panel) {
    auto list =
        ReadWholeFile(panel.Path("userdata/profiles/" + panel.ProfileName + "_autostart.txt"));
    if (!list || Trim(*list).empty()) return;
    panel.Trace("  Выполнение списка автозагрузки");
    for (const std::string& line : Split('\n', *list)) {
        std::string target = SubstitutePlaceholders(panel, Trim(line), "", false);
        if (target.empty() || !FileExists(target)) continue;
        panel.Os.OpenDocument(target, "");
    }
}

}  // namespace vantorel
