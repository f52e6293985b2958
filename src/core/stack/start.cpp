#include "core/stack/start.h"

#include <filesystem>
#include <optional>

#include "base/file_io.h"
#include "core/config/certificates.h"
#include "core/config/database_config.h"
#include "core/config/environment.h"
#include "core/config/http_config.h"
#include "core/config/php_config.h"
#include "core/config/tool_config.h"
#include "core/modules/module_table.h"
#include "core/processes/port_check.h"
#include "core/processes/process_control.h"
#include "core/processes/virtual_drive.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/domains.h"
#include "core/sites/hosts_section.h"
#include "core/sites/site_php.h"
#include "core/stack/completion.h"
#include "core/stack/database_stop.h"
#include "core/stack/launch.h"
#include "core/stack/stop.h"

namespace fs = std::filesystem;

namespace vantorel {

namespace {

void ClearLogs(Panel& panel) {
    panel.Trace("  Удаление лог-файлов");
    const std::string http = panel.Var("httpdriver");
    std::vector<std::string> names = {
        "main.log",
        http + "_queries.log",
        http + "_http_access.log",
        http + "_error.log",
        http + "_queriesa.log",
        http + "_http_accessa.log",
        http + "_errora.log",
        panel.Var("phpdriver") + "_error.log",
        panel.Var("mysql_driver") + "_queries.log",
        panel.Var("mysql_driver") + "_error.log",
        panel.Var("mongo_driver") + "_error.log",
        panel.Var("pg_driver") + "_error.log",
        panel.Var("memcachedriver") + "_error.log",
        panel.Var("dnsdriver") + ".log",
        panel.Var("redisdriver") + ".log",
        "mail_debug.log",
        "FileZilla Server.log",
        "cron.log",
    };
    for (const std::string& name : names)
        DeleteFile(panel.Path("userdata/logs/" + name));
}

void MakeServiceFolders(Panel& panel) {
    panel.Trace("  Создание служебных папок");
    // The logs folder joins the list: the redirected launches append to files in it.
    for (const char* folder :
         {"userdata/temp", "userdata/temp/xdebug", "userdata/temp/email", "userdata/logs"}) {
        const std::string path = panel.Path(folder);
        if (FolderExists(path)) continue;
        std::error_code ignored;
        fs::create_directories(path, ignored);
        for (int check = 0; check < 17 && !FolderExists(path); ++check)
            panel.SleepM(250);
    }
}

// The rules that refuse builds this system cannot run together; the first match refuses.
bool CompatibilityRefused(Panel& panel) {
    const std::string http = Upper(panel.Var("httpdriver"));
    const std::string php = Upper(panel.Var("phpdriver"));
    auto has = [](const std::string& text, const char* word) {
        return text.find(word) != std::string::npos;
    };
    auto refuse = [&](const std::string& shown, const char* closingKey) {
        panel.Log("  " + panel.Var("sv275") + " " + shown + panel.Var(closingKey));
        return true;
    };
    if (!panel.VistaOrLater) {
        if (panel.Var("mongo_driver") != "none") return refuse(panel.Var("mongo_driver"), "sv276");
        if (has(php, "PHP-5.5") || has(php, "PHP-5.6"))
            return refuse(panel.Var("phpdriver"), "sv276");
        if (has(http, "APACHE-2.4")) return refuse(panel.Var("httpdriver"), "sv276");
        if (ParseBool(panel.Var("ftp")).value_or(false)) {
            panel.Log("  " + panel.Var("sv275") + " FTP" + panel.Var("sv276"));
            return true;
        }
    }
    if (!panel.Os.Is64Bit() && has(Upper(panel.Var("redisdriver")), "REDIS")) {
        return refuse(panel.Var("redisdriver"), "sv282");
    }
    if (has(http, "APACHE-2.4") && !has(php, "PHP-5.5") && !has(php, "PHP-5.6")) {
        return refuse(panel.Var("httpdriver"), "sv274");
    }
    if (has(php, "PHP-5.5") && !has(http, "APACHE-2.4") && !has(http, "NGINX")) {
        return refuse(panel.Var("phpdriver"), "sv273");
    }
    if (has(php, "PHP-5.6") && !has(http, "APACHE-2.4") &&
        (!has(http, "NGINX") || has(http, "APACHE"))) {
        return refuse(panel.Var("phpdriver"), "sv273");
    }
    return false;
}

bool WritesHosts(const Panel& panel) {
    return !BoolSetting(panel, "selfhosts") && panel.DomainGroups.Length() > 0;
}

// The checks and preparations that may refuse the start; nothing is undone after a refusal.
void RefuseHostsFile(Panel& panel) {
    const std::string path = panel.Var("hostsfile");
    if (!IsHostsFileWritable(path) && HostsFileLocked(panel, path)) {
        // Administrator rights are no remedy here: say what keeps the file from being written.
        panel.Log("  " + panel.Var("sv72") + " " + path +
                  " cannot be written even with administrator rights: " + HostsFileProblem(path) +
                  ". Make it writable, or let the panel leave it alone (selfhosts=1).");
    } else if (!panel.IsAdmin && !CanWriteHostsFile(panel, path)) {
        panel.Log("  " + panel.Var("sv72") + " " + path + " " + panel.Var("sv73"));
        panel.Log("  " + panel.Var("sv78"));
    }
    // (A write that failed otherwise has its reason in the rewrite's own line.)
}

// A failure once the stack is half made: whatever was started, the hosts section and the drive
// are undone by a full stop, so nothing is left that the panel no longer knows.
void FailAndStop(Panel& panel) {
    panel.Log("  " + LanguageText(panel, "sv74"));
    panel.PanelState = 2;
    MStop(panel);
    panel.Host.OpenLogViewer(0);
}

// A killed postmaster keeps its process id until its parent collects it, and PostgreSQL refuses
// to start while the id in its pid file is taken: wait for that as long as for the processes.
// An id that a foreign program took over since (after a reboot) makes the file stale; while no
// server of ours runs, no process can use the old shared memory, so it is removed then.
void WaitForPostgresLock(Panel& panel) {
    if (!IsChosen(panel, Module::PostgreSql)) return;
    const std::string pidFile =
        panel.Path("userdata/" + panel.Var("pg_driver") + "/postmaster.pid");
    const std::string postgres = ProgramPath(panel, panel.RootDir, Module::PostgreSql);
    panel.WaitUntil(kStackModulesLimitMs, [&] {
        std::optional<std::string> text = ReadWholeFile(pidFile);
        if (!text) return true;
        std::optional<long long> pid = ParseInteger(text->substr(0, text->find('\n')));
        if (!pid || *pid <= 0 || !panel.Os.ProcessExists(static_cast<std::uint32_t>(*pid))) {
            return true;
        }
        SnapshotProcesses(panel, false, false, false);
        const std::string key = std::to_string(*pid);
        if (!panel.PidPaths.IsSet(key)) return false;  // a zombie: not collected yet
        if (!panel.PathPids.IsSet(PathKey(panel, postgres))) {
            panel.Log("  " + Phrase(panel, "log_stale_pid",
                                    "Removing the stale {1}: process {2} is another program now",
                                    {pidFile, key}));
            DeleteFile(pidFile);
        }
        return true;
    });
}

// Ends what an earlier run left behind, the databases the graceful way first (a server killed in
// the middle of a write must recover at its next start, at best): MySQL/MariaDB and Redis by a
// stop request to the owner of their port when that is ours, PostgreSQL through pg_ctl. Then
// everything of StackModules, and a PostgreSQL installer cut off with its panel, is killed by
// path, and the launch waits until the old processes are really gone.
void EndStaleModules(Panel& panel) {
    panel.Trace("  Убиваем незакрытые процессы");
    MakeStackModules(panel);
    if (AnyStackModuleRuns(panel)) {
        SnapshotProcesses(panel, true, false, false);
        const bool postgres =
            IsChosen(panel, Module::PostgreSql) &&
            FileExists(panel.Path("userdata/" + panel.Var("pg_driver") + "/postmaster.pid"));
        AskDatabasesToStop(panel, postgres);
        panel.WaitUntil((2 * IntSetting(panel, "start") + 1) * 500,
                        [&] { return !AnyDatabaseRuns(panel, postgres); });
    }
    std::vector<std::string> paths = panel.StackModules;
    if (IsChosen(panel, Module::PostgreSql)) {
        paths.push_back(BuildFolder(panel, panel.RootDir, Module::PostgreSql) + "/bin/initdb" +
                        panel.Os.Constants().exeSuffix);
    }
    KillByPaths(panel, paths);
    WaitForStackModules(panel);
    WaitForPostgresLock(panel);
}

// The settings that only the launch and the end of the start read: a value they cannot use
// refuses the start before any module is launched, not after every one was.
void CheckLateSettings(const Panel& panel) {
    static_cast<void>(IntSetting(panel, "start"));
    for (const char* flag : {"debugmode", "balloon", "memcache_log"})
        static_cast<void>(BoolSetting(panel, flag));
}

// The root folder's path is written into every server's configuration, mostly inside quotes; a
// character one of them reads as syntax would end a string or a statement early, or become a
// variable, in the middle of the start.
bool RootPathRefused(Panel& panel) {
    const std::optional<std::string> part =
        MeaningfulPart(ConfigSyntax::Any, panel.RootDir, panel.Os.Constants().pathSeparator);
    if (!part) return false;
    panel.Log("  " + Phrase(panel, "log_root_syntax",
                            "The root folder {1} holds {2}, which the servers' configuration "
                            "files read as their own syntax. Move or rename it so that its path "
                            "holds none of \" ' \\ $ ; { } # and no line break.",
                            {panel.RootDir, part->size() > 2 ? *part : "'" + *part + "'"}));
    return true;
}

bool Prepare(Panel& panel) {
    if (RootPathRefused(panel)) return false;
    if (!panel.HostsWritable && WritesHosts(panel)) {
        RefuseHostsFile(panel);
        return false;
    }
    panel.Trace("  Удаление из папки temp");
    for (const char* file :
         {"userdata/pre_start.sh", "userdata/start.sh", "userdata/temp/httpd.pid",
          "userdata/temp/mysql.pid", "userdata/temp/named.pid", "userdata/temp/nginx.pid",
          "userdata/temp/postgresql.pid"}) {
        DeleteFile(panel.Path(file));
    }
    MakeServiceFolders(panel);
    panel.Trace("  Начало проверок совместимостей");
    if (CompatibilityRefused(panel)) return false;
    panel.Trace("  Конец проверок");
    if (IntSetting(panel, "crdisk") == 0 && panel.VirtualDiskNeeded) {
        panel.Log("  " + panel.Var("sv107"));
        return false;
    }
    panel.Trace("  Очистка HOSTS файла");
    if (WritesHosts(panel)) StripHostsSection(panel);
    if (CheckLocalhost(panel) == StartCheck::Refused) return false;
    if (CheckListenAddress(panel) == StartCheck::Refused) return false;
    if (CheckPorts(panel) == StartCheck::Refused) return false;
    if (OpenAccessPath(panel) == StartCheck::Refused) return false;
    return !VirtualDriveInUse(panel) || MountVirtualDrive(panel) == StartCheck::GoOn;
}

}  // namespace

void WriteConfiguration(Panel& panel) {
    WriteDatabaseConfig(panel);
    WriteSendmailConfig(panel);
    WritePhpConfig(panel);
    WriteRedisConfig(panel);
    WriteCronTable(panel);
    WriteFtpConfig(panel);
    WriteWebToolConfigs(panel);
    PrepareCertificates(panel);
    WriteHttpConfig(panel);
}

void StartFailed(Panel& panel) {
    const std::string text = LanguageText(panel, "sv74");
    panel.Log("  " + text);
    panel.Host.ShowStackLook(StackLook::Stopped);
    panel.PanelState = 0;
    panel.Host.SetTrayImage(0);
    if (ParseBool(SettingText(panel, "balloon")).value_or(false)) {
        panel.Host.ShowBalloon(LanguageText(panel, "servers_failed"), text, true);
    }
    panel.Host.OpenLogViewer(0);
}

void MStart(Panel& panel) {
    if (panel.PanelState == 1) return;
    MStop(panel);
    panel.Trace("  Начало процедуры старта");
    panel.PanelState = 1;
    panel.Host.SetTrayImage(1);
    panel.Host.Pump();
    panel.Host.ShowStackLook(StackLook::Busy);
    try {
        CheckLateSettings(panel);
        if (BoolSetting(panel, "clearlogs")) ClearLogs(panel);
        panel.StartTick = panel.Os.TickCount();
        panel.Log("  --------------------------------------------");
        panel.Log("  " + panel.Var("sv69"));
        if (BoolSetting(panel, "balloon")) {
            panel.Host.ShowBalloon(panel.Var("sv62"), panel.Var("sv71"), false);
        }
        DiscoverDomains(panel);
        for (const std::string& note : ResolveSitePhp(panel))
            panel.Log("  " + note);
        panel.HostsWritable =
            !BoolSetting(panel, "selfhosts") && CanWriteHostsFile(panel, panel.Var("hostsfile"));
        panel.Host.RebuildMenu();
        panel.Host.ShowStackLook(StackLook::Busy);

        EndStaleModules(panel);
        if (VirtualDriveInUse(panel)) UnmountVirtualDrive(panel);
        if (!Prepare(panel)) {
            StartFailed(panel);
            return;
        }
        panel.WebHost = panel.Var("ip") == "*" ? "127.0.0.1" : panel.Var("ip");
        // A hosts section that could not be written would leave every site unreachable by name.
        if (WritesHosts(panel) && !WriteHostsSection(panel)) {
            RefuseHostsFile(panel);
            FailAndStop(panel);
            return;
        }
        WriteConfiguration(panel);
        PrepareModuleEnvironment(panel);
        RememberLogSizes(panel);
        if (!LaunchModules(panel)) {
            FailAndStop(panel);
            return;
        }
        CompleteStart(panel);
    } catch (const std::exception& error) {
        // A setting or template the start cannot go on with: say which, and undo the start
        // (modules ended, hosts section and drive removed), so nothing is left half made.
        panel.Log("  " + std::string(error.what()));
        FailAndStop(panel);
    }
}

}  // namespace vantorel
