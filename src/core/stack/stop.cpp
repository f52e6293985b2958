/*
 * Carries out a stop as a fixed sequence of steps, from the stop hook and the database wait to the
 * hosts cleanup, DNS flush and post-stop hook. Steps that may throw run inside Tolerated, which
 * logs the error and lets the sequence go on. That way the stack reaches the stopped state even
 * when settings or templates are broken.
 */
#include "core/stack/stop.h"

#include <filesystem>
#include <functional>

#include "base/file_io.h"
#include "core/config/environment.h"
#include "core/modules/module_table.h"
#include "core/processes/process_control.h"
#include "core/processes/virtual_drive.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/sites/hosts_section.h"
#include "core/stack/completion.h"
#include "core/stack/database_stop.h"
#include "core/stack/launch.h"
#include "core/stack/start.h"

namespace vantorel {

namespace {

// The stop ends the stack whatever the settings say: a step that needs a setting that cannot be
// read is reported and skipped, as every failed operation of the stop is.
void Tolerated(Panel& panel, const std::function<void()>& step) {
    // Each step gets its own try, so one failure does not skip the steps after it.
    try {
        step();
    } catch (const std::exception& error) {
        panel.Log("  " + std::string(error.what()));
    }
}

void SetTemp(Panel& panel, const std::string& folder) {
    SetEnvValue(panel, "TMP", folder);
    SetEnvValue(panel, "TEMP", folder);
}

}  // namespace

void MStop(Panel& panel, bool everyModuleProcess) {
    // Only a running stack (state 2) is stopped; the state is 1 while stopping and 0 at the end.
    if (panel.PanelState != 2) return;
    panel.Host.SetCommandTimer(false);
    const std::uint64_t stopTick = panel.Os.TickCount();
    panel.PanelState = 1;
    panel.Trace("  Начало процедуры остановки");
    panel.Log("  --------------------------------------------");
    panel.Log("  " + LanguageText(panel, "sv66"));
    panel.Log("  " + LanguageText(panel, "sv67"));
    panel.Host.SetTrayImage(1);
    panel.Host.Pump();

    // Scripts left from an earlier run are deleted. Below, a hook runs only when its .tpl.sh
    // template exists and the panel is not exiting.
    for (const char* hook : {"userdata/stop.sh", "userdata/post_stop.sh"})
        DeleteFile(panel.Path(hook));
    panel.WatchdogActive = false;
    panel.Host.SetWatchdogTimer(false);
    panel.Host.ShowStackLook(StackLook::Busy);
    const bool balloon = ParseBool(SettingText(panel, "balloon")).value_or(false);
    if (balloon)
        panel.Host.ShowBalloon(LanguageText(panel, "sv63"), LanguageText(panel, "sv70"), false);
    SetTemp(panel, SettingText(panel, "progdir") + "/userdata/temp");

    if (FileExists(panel.Path("userdata/stop.tpl.sh")) && !panel.ExitRequested) {
        panel.Trace("  Выполнение stop bat");
        Tolerated(panel, [&] { RunBatchHook(panel, "stop", BindAddress(panel)); });
    }
    // The start timeout in seconds, 30 when unset or unreadable, sets the database wait:
    // (2*30+1)*500 = 30500 ms.
    const long long seconds = ParseInteger(SettingText(panel, "start")).value_or(30);
    // Databases are asked to stop first and given that time, so they can shut down before the kill
    // below ends whatever is left.
    Tolerated(panel, [&] {
        SnapshotProcesses(panel, true, false, false);
        AskDatabasesToStop(panel, !panel.ExitRequested);
        panel.Trace("  Начало ожидания остановки баз данных");
        panel.WaitUntil((2 * seconds + 1) * 500,
                        [&] { return !AnyDatabaseRuns(panel, !panel.ExitRequested); });
        panel.Trace("  Конец ожидания");
    });

    panel.Trace("  Убиваем незакрытые процессы");
    Tolerated(panel, [&] {
        MakeStackModules(panel);
        EndStackModules(panel);
    });
    if (everyModuleProcess) EndEveryModuleProcess(panel, (2 * seconds + 1) * 500);
    // TMP and TEMP, pointed at the progdir setting's temp folder during the stop, are set back to
    // the panel's own folder.
    SetTemp(panel, panel.Path("userdata/temp"));
    panel.Log("  " + LanguageText(panel, "sv68"));

    Tolerated(panel, [&] {
        if (VirtualDriveInUse(panel)) UnmountVirtualDrive(panel);
    });
    CloseAccessPath(panel);
    // The section goes also when discovery found no domains now (folders removed while
    // running, a profile that cannot be read): a stop never leaves names pointing nowhere.
    if (!SelfHosts(panel) && (panel.DomainGroups.Length() > 0 || HoldsHostsSection(panel))) {
        panel.Trace("  Очистка HOSTS файла");
        // Whether the hosts file can be written is recorded on the panel; the section is stripped
        // only when it can.
        panel.HostsWritable = CanWriteHostsFile(panel, HostsFilePath(panel));
        if (panel.HostsWritable) StripHostsSection(panel);
    }
    panel.Trace("  Сброс DNS кэша");
    ApplyDnsFlushRule(panel);
    if (FileExists(panel.Path("userdata/post_stop.tpl.sh")) && !panel.ExitRequested) {
        panel.Trace("  Начало выполнения post stop");
        Tolerated(panel, [&] { RunBatchHook(panel, "post_stop", BindAddress(panel)); });
        panel.Trace("  Конец выполнения post stop");
    }
    // The stopped look, state 0 and tray image 0 come after the post-stop hook, so the panel reads
    // busy until every step is done.
    panel.Host.ShowStackLook(StackLook::Stopped);
    panel.PanelState = 0;
    panel.Host.SetTrayImage(0);
    panel.Log("  " + LanguageText(panel, "sv65") + ElapsedSeconds(panel, stopTick) +
              LanguageText(panel, "sv136"));
    if (balloon)
        panel.Host.ShowBalloon(LanguageText(panel, "servers_stopped"), LanguageText(panel, "sv651"),
                               false);
    panel.Trace("  Конец процедуры остановки");
}

}  // namespace vantorel
