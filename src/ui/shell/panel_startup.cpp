/*
 * Starts the tray panel and carries out its other startup duties. Start wraps StartUp so an
 * exception ends in Fail's error box instead of a crash. StartUp reads the settings and takes the
 * root folder's lock; when another panel holds it, a forwarded command goes to that panel through
 * HandOver and this process ends. Read-only media are copied to the temporary folder first. After
 * the language, access and elevation checks, it opens the command channel, shows the tray icon,
 * resets leftover stack processes and may start the stack. Every refusal goes through Fail, which
 * sets exit code 1 and returns false.
 */
#include "ui/shell/panel_app.h"

#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "base/file_io.h"
#include "core/control/protocol.h"
#include "core/processes/process_control.h"
#include "core/processes/virtual_drive.h"
#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/startup.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/stack/completion.h"
#include "core/stack/fresh_start.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"
#include "core/stack/watchdog.h"
#include "ui/shell/app_info.h"
#include "ui/shell/handle_notifier.h"
#include "ui/shell/language_chooser.h"
#include "ui/shell/qt_text.h"
#include "ui/shell/runtime_setup.h"

namespace fs = std::filesystem;

namespace vantorel::ui {

namespace {

// Folders and files below `folder`, the folder itself included; 0 when it does not exist.
int CountTree(const fs::path& folder) {
    // Errors are kept in `ec` rather than thrown, so an unreadable tree still yields a count.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    int count = 1;
    // An error stops the walk, so the count covers only what was reached; a folder holding two
    // files counts 3.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

}  // namespace

// The exit code starts at 0, so a false return without Fail (a declined language choice, a
// relaunch) ends the process without an error code.
bool PanelApp::Start(int& exitCode) {
    exitCode = 0;
    try {
        return StartUp(exitCode);
    } catch (const std::exception& error) {
        // A settings or language file that cannot be read: said plainly, never a crash.
        return Fail(panel_.Title + ": Ошибка!", error.what(), exitCode);
    }
}

// Always returns false with exit code 1, so callers can end StartUp with `return Fail(...)`.
bool PanelApp::Fail(const std::string& caption, const std::string& text, int& exitCode) {
    // Said on the terminal too: a panel started from one (or by a script) ends with a reason.
    std::cerr << caption << "\n" << text << std::endl;
    ShowError(caption, text);
    exitCode = 1;
    return false;
}

// Forwards one command word to the panel that holds the lock and relays its answers. The result is
// that panel's own exit code, or kExitRefused when it cannot be reached or closes without a
// "done".
int PanelApp::HandOver(const std::string& word) {
    // A panel that is still starting up takes its channel a moment later.
    std::unique_ptr<ChannelConnection> link;
    // Up to 20 attempts 100 ms apart, about two seconds in all.
    for (int round = 0; round < 20 && !(link = ConnectChannel(panel_.ServicePrefix)); ++round)
        panel_.SleepM(100);
    if (!link || !link->WriteLine(word)) {
        std::cerr << panel_.Title << ": the panel of " << panel_.RootDir
                  << " does not answer; the command " << word << " was not handed over\n";
        return kExitRefused;
    }
    for (;;) {
        const auto line = link->ReadLine(-1);
        if (!line) {
            std::cerr << panel_.Title << ": the panel ended without an answer\n";
            return kExitRefused;
        }
        const auto answer = ParseAnswer(*line);
        // Lines that do not parse as answers are skipped, not treated as the end.
        if (!answer) continue;
        if (answer->kind == "event") std::cout << answer->text << std::endl;
        if (answer->kind == "note") std::cerr << answer->text << std::endl;
        if (answer->kind == "done") {
            (answer->code == kExitOk ? std::cout : std::cerr) << answer->text << std::endl;
            return answer->code;
        }
    }
}

// Opens the local command channel. A failure to listen is only logged, and the panel then runs
// without a channel.
void PanelApp::Listen() {
    std::string error;
    listener_ = ListenChannel(panel_.ServicePrefix, error);
    if (!listener_) {
        panel_.Log("  " + error);
        return;
    }
    // The channel is given a reference to the listener, so listener_ must stay alive as long as
    // channel_.
    channel_ = std::make_unique<PanelChannel>(panel_, *listener_, HolderText(panel_, "tray panel"));
    channel_->AddFrontEndCommand("hide", [this] {
        tray_.hide();
        return std::string("the tray icon is hidden");
    });
    channel_->AddFrontEndCommand("show", [this] {
        // The icon is redrawn for the current state first, because it may have changed while it
        // was hidden.
        SetTrayImage(panel_.PanelState);
        tray_.show();
        return std::string("the tray icon is shown");
    });
    // Requests are taken at once (a status is answered even inside a start's wait); the stack
    // commands run from the command timer, on the loop itself.
    channelReady_ = NotifyWhenReady(channel_->Handle(), [this] {
        channel_->ServiceReady();
        // Pending stack commands are left to the command timer, so they never run inside this
        // readiness callback.
        if (channel_->HasPending()) SetCommandTimer(true);
    });
}

bool PanelApp::StartUp(int& exitCode) {
    // Fills in the settings from the arguments and the root override before anything reads them.
    InitStartupValues(panel_, args_, rootOverride_);
    panel_.PanelState = 0;
    // A settings file that cannot be read ends the start here, before any lock is taken.
    if (auto failure = ReadPanelIni(panel_)) return Fail(failure->caption, failure->text, exitCode);
    LogQtMessagesToPanel();
    progress_.setWindowTitle(Q("Starting " + panel_.Title + "..."));
    panel_.PanelReady = false;

    panel_.Trace("  Начало определения двойного запуска");
    std::string lockError;
    lock_ = TryLockPanel(PanelLockPath(panel_), lockError);
    panel_.Trace("  Конец определения двойного запуска");
    TraceSystem();
    // Another panel holds the root folder (a lock that cannot even be opened means read-only
    // media, taken again on the copy below).
    const bool secondCopy = !lock_ && lockError.empty();
    // The exit code is the other panel's answer; returning false ends this copy without starting
    // anything.
    if (secondCopy && IsForwarded(command_)) {
        // /restart only restarts a running stack; vantorelctl's restart also starts one.
        exitCode = HandOver(command_ == PanelCommand::Restart ? kRestartRunning
                                                              : CommandText(command_).substr(1));
        return false;
    }
    // The /wait command (passed by the pkexec relaunch below) retries the lock 11 times at 500 ms,
    // about 5.5 seconds, so the ending panel has time to let go of it.
    if (secondCopy && command_ == PanelCommand::Wait) {
        for (int round = 0; round < 11 && !lock_; ++round) {
            panel_.SleepM(500);
            lock_ = TryLockPanel(PanelLockPath(panel_), lockError);
        }
    }

    // Read-only media run from a copy in the temporary folder, so logs and generated files have
    // somewhere to go. A folder that is merely not writable (another user's) is refused below:
    // a copy would throw away everything done in the session.
    if (os_.IsReadOnlyFileSystem(panel_.RootDir)) {
        // On a failed copy the root still points at the media and the start is refused.
        if (!CopyReadOnlyRoot())
            return Fail(panel_.Title, "Error copy to " + os_.TempDir(), exitCode);
        fromReadOnlyMedia_ = true;
        // The media could not hold the lock; the copy does.
        if (!lock_) lock_ = TryLockPanel(PanelLockPath(panel_), lockError);
    }

    if (panel_.LangName.empty()) {
        const std::string chosen = ChooseLanguage(Q(panel_.Title), ListLanguages(panel_));
        // An empty choice means the chooser was closed; the start ends with exit code 0.
        if (chosen.empty()) {
            panel_.ExitRequested = true;
            return false;
        }
        // The choice is written under main/lang in userdata/init.ini, so the chooser appears only
        // once.
        WriteIniString(panel_.Path("userdata/init.ini"), "main", "lang", chosen);
        panel_.LangName = chosen;
    }
    EnsureInstallKey(panel_);
    if (auto failure = CheckProfileAndLanguage(panel_)) {
        return Fail(failure->caption, failure->text, exitCode);
    }
    ChangeLang(panel_);
    ApplyLanguageAndSkin();
    // The full access walk runs only with debug tracing on, because it visits every file under the
    // root.
    if (panel_.DebugTrace) CheckAccess();

    // The delay applies only during the first minute after boot and only to an autorun start. An
    // unknown uptime counts as 3600 seconds, so it skips the delay.
    const long long wait = ParseInteger(SettingText(panel_, "wait")).value_or(0);
    if (wait > 0 && os_.UptimeSeconds().value_or(3600) < 60 &&
        os_.IsAutorun(panel_.Title, panel_.ExeHash)) {
        panel_.Trace("  Выполнение задержки запуска");
        panel_.SleepS(static_cast<int>(wait), 10);
    }
    // A lock that cannot even be opened is a folder the panel cannot write: refused below, after
    // the offer to run with administrator rights.
    if (!lock_ && lockError.empty()) {
        const std::string holder = PanelLockHolder(PanelLockPath(panel_));
        // The holder's description is added in parentheses when the lock file names one.
        return Fail(panel_.Title + LanguageText(panel_, "sv187"),
                    LanguageText(panel_, "sv189") + (holder.empty() ? "" : "\n(" + holder + ")"),
                    exitCode);
    }
    // The elevated relaunch is offered only to a non-administrator whose "admin" setting is true,
    // and only when pkexec exists.
    if (!panel_.IsAdmin && ParseBool(SettingText(panel_, "admin")).value_or(false) &&
        !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()) {
        if (Ask(panel_.Title, LanguageText(panel_, "sv231")) && !panel_.ExitRequested) {
            // pkexec clears the environment: the display must be passed on by name.
            QStringList args{QStringLiteral("env")};
            for (const char* name :
                 {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
                if (auto value = os_.GetEnv(name)) args << Q(std::string(name) + "=" + *value);
            }
            // /wait makes the elevated copy retry the lock until this process, which returns just
            // below, has released it.
            args << Q(os_.ExecutablePath()) << QStringLiteral("/wait");
            if (rootOverride_) args << QStringLiteral("--root") << Q(panel_.RootDir);
            QProcess::startDetached(QStringLiteral("pkexec"), args);
            // Returns false with exit code 0: this copy ends and leaves the panel to the elevated
            // one.
            return false;
        }
    }
    if (panel_.ExitRequested) return false;

    if (!fromReadOnlyMedia_) {
        panel_.Trace("  Проверка прав доступа к собственным файлам");
        // Opening the profile file for append tests write access without changing its contents; a
        // missing file is created.
        std::ofstream probe(panel_.Path("userdata/profiles/" + panel_.ProfileName + ".ini"),
                            std::ios::app);
        // A lock that could not be opened (non-empty lockError) is refused here with the same
        // access message as an unwritable profile.
        if (!probe || !lock_) {
            return Fail(panel_.Title + LanguageText(panel_, "sv187"), LanguageText(panel_, "sv227"),
                        exitCode);
        }
    }
    // Reached without a lock only on read-only media whose copy still could not be locked; the
    // lock's own error text is shown.
    if (!lock_) return Fail(panel_.Title + LanguageText(panel_, "sv187"), lockError, exitCode);
    lock_->Describe(HolderText(panel_, "tray panel"));
    // The channel opens only after the lock is held, so only one panel per root folder listens.
    Listen();
    std::error_code ec;
    // Errors are ignored here; a folder that cannot be created shows up when it is used.
    fs::create_directories(panel_.Path("userdata/temp/email"), ec);
    // Processes started with the panel's environment get the panel's own temp folder.
    SetEnvValue(panel_, "TMP", panel_.Path("userdata/temp"));
    SetEnvValue(panel_, "TEMP", panel_.Path("userdata/temp"));
    const std::string webdir = SettingText(panel_, "webdir");
    // The folder created is panel_.WebDir; the setting only decides whether it is created at all.
    if (!webdir.empty()) fs::create_directories(panel_.WebDir, ec);

    RebuildMenu();
    TrayMenu::ShowStopped(menu_);
    SetTrayImage(1);
    SetTrayImage(0);
    tray_.show();
    iconTimer_.start();
    // Set only after the menu and icon exist, so code that checks PanelReady sees a complete tray.
    panel_.PanelReady = true;

    if (!fromReadOnlyMedia_) {
        const std::string id = os_.MachineId();
        const std::string ssid = panel_.Path("userdata/ssid.txt");
        bool known = false;
        // A machine counts as known when any trimmed line of ssid.txt equals its id.
        for (const std::string& line : TextLines(ReadWholeFile(ssid).value_or(""))) {
            known = known || Trim(line) == id;
        }
        // A new, non-empty id is appended and triggers the runtime check, silent when nothing is
        // missing. An empty id is never recorded.
        if (!id.empty() && !known) {
            std::ofstream(ssid, std::ios::app) << id << "\n";
            ShowBalloon(panel_.Title, LanguageText(panel_, "sv108") + panel_.Title + "!", false);
            RuntimeSetup(panel_, progress_, true);
        }
    }
    if (!panel_.ExitRequested && ParseBool(SettingText(panel_, "checkupdate")).value_or(false) &&
        hooks_.checkForUpdate) {
        hooks_.checkForUpdate();
    }
    // Kills stack processes left from an earlier run before anything can be started again.
    ResetProcesses();
    if (panel_.RemoteEnabled && !panel_.ExitRequested && hooks_.startRemoteServer) {
        // The page writes why it could not listen into the main log and switches itself off.
        hooks_.startRemoteServer(static_cast<int>(ParseInteger(panel_.RemotePort).value_or(1515)));
    }
    if ((ParseBool(SettingText(panel_, "autostart")).value_or(false) ||
         command_ == PanelCommand::Start) &&
        !panel_.ExitRequested) {
        // Either the autostart setting or a /start command starts the stack at once.
        MStart();
    }
    std::error_code exists;
    if (fs::is_regular_file(
            panel_.Path("userdata/profiles/" + panel_.ProfileName + "_autostart.txt"), exists) &&
        !panel_.ExitRequested) {
        const long long autowait = ParseInteger(SettingText(panel_, "autowait")).value_or(0);
        // The autowait setting is in seconds: 5 gives 5000 ms. Zero or a negative value fires on
        // the next loop pass.
        autostartTimer_.start(autowait > 0 ? static_cast<int>(autowait * 1000) : 0);
    }
    // Any step above may have asked to exit; false then ends the process.
    return !panel_.ExitRequested;
}

// Copies the four stack folders from the read-only root into RunCopyDir and makes RootDir point at
// the copy. It returns false on the first error, and RootDir is then left unchanged.
bool PanelApp::CopyReadOnlyRoot() {
    panel_.Trace("  Начало процедуры копирования файлов");
    const std::vector<std::string> parts{"modules", "userdata", "domains", "progs"};
    int total = 0;
    for (const std::string& part : parts)
        total += CountTree(panel_.Path(part));
    std::error_code ec;
    // Without a temporary folder the copy is refused before the progress window appears.
    if (!fs::is_directory(os_.TempDir(), ec)) return false;
    progress_.Begin(progress_.windowTitle(), total);
    for (const std::string& part : parts) {
        const fs::path from = panel_.Path(part);
        // A part the root folder does not have is no failure (is_directory reports it in ec).
        if (!fs::is_directory(from, ec)) {
            ec.clear();
            continue;
        }
        const fs::path to = fs::path(panel_.RunCopyDir) / part;
        // An error here leaves ec set, and the break below returns false.
        fs::create_directories(to, ec);
        if (ec) break;
        for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end;
             it.increment(ec)) {
            // Keeps the tree's shape: /media/x/userdata/a/b.ini becomes
            // RunCopyDir/userdata/a/b.ini.
            const fs::path target = to / fs::relative(it->path(), from);
            if (it->is_directory()) {
                fs::create_directories(target, ec);
            } else {
                // Links are copied as links; an existing file at the target is overwritten.
                fs::copy(it->path(), target,
                         fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
                         ec);
            }
            // Media are read-only; the copy must not be.
            if (!ec) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
            // One failed entry stops the walk; the outer break below then stops the other parts.
            if (ec) break;
            progress_.Advance();
        }
        if (ec) break;
    }
    progress_.hide();
    if (ec) return false;
    // Later paths are resolved under the copy, which is where logs and generated files are
    // written.
    panel_.RootDir = panel_.RunCopyDir;
    panel_.Trace("  Конец процедуры копирования файлов");
    return true;
}

// Writes the system description to the trace; with tracing off it does nothing.
void PanelApp::TraceSystem() {
    if (!panel_.DebugTrace) return;
    // The kernel's version stands for the build numbers; Linux has no service packs and no
    // Vista line.
    const QString kernel = QSysInfo::kernelVersion();
    // The part before the first hyphen, split on dots: "6.1.0-18-amd64" gives Major 6 and Minor 1.
    // A missing part prints as empty.
    const QStringList numbers = kernel.section('-', 0, 0).split('.');
    const auto line = [this](const QString& text) { panel_.TraceUnstamped(text.toStdString()); };
    line(QSysInfo::prettyProductName());
    line("Architecture: " + QSysInfo::currentCpuArchitecture());
    line("Platform: " + QSysInfo::kernelType());
    line("Build: " + kernel);
    line("Major: " + numbers.value(0));
    line("Minor: " + numbers.value(1));
    line("Name: " + QSysInfo::productType() + " " + QSysInfo::productVersion());
    line(os_.Is64Bit() ? QStringLiteral("Определена как 64-битная система")
                       : QStringLiteral("Определена как 32-битная система"));
}

// Checks read and write access on every entry under the root. It logs each entry that fails, then
// opens the log viewer and shows one error for all of them.
void PanelApp::CheckAccess() {
    panel_.Trace("  Проверка прав доступа");
    const int total = CountTree(panel_.RootDir);
    panel_.Trace("  Кол-во папок и файлов: " + std::to_string(total));
    progress_.Begin(progress_.windowTitle(), total);
    bool failed = false;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(panel_.RootDir, ec), end; !ec && it != end;
         it.increment(ec)) {
        progress_.Advance();
        // access() tests the rights of this process's real user, entry by entry.
        if (access(it->path().c_str(), R_OK | W_OK) == 0) continue;
        failed = true;
        panel_.Log((it->is_directory() ? "  Нет доступа к папке " : "  Нет доступа к файлу ") +
                   it->path().string());
    }
    progress_.hide();
    if (!failed) return;
    OpenLogViewer(0);
    ShowError(panel_.Title + ": Ошибка!", "Обнаружены проблемы с доступом к файлам!");
}

// Builds the list of stack module paths, kills whatever runs from them and waits for those
// processes to end.
void PanelApp::ResetProcesses() {
    panel_.Trace("  Начало сброса процессов");
    MakeStackModules(panel_);
    KillByPaths(panel_, panel_.StackModules);
    panel_.Trace("  Ожидание закрытия процессов");
    WaitForStackModules(panel_);
    panel_.Trace("  Конец ожидания");
    const long long crdisk = ParseInteger(SettingText(panel_, "crdisk")).value_or(0);
    // With crdisk 1 the virtual drive is unmounted only when the profile needs one; with 2 it is
    // always unmounted. In both cases it must be in use.
    if (((crdisk == 1 && panel_.VirtualDiskNeeded) || crdisk == 2) && VirtualDriveInUse(panel_)) {
        UnmountVirtualDrive(panel_);
    }
    panel_.Trace("  Конец сброса процессов");
}

}  // namespace vantorel::ui
