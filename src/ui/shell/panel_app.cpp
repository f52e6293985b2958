#include "ui/shell/panel_app.h"

#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <filesystem>
#include <fstream>

#include "base/file_io.h"
#include "core/processes/process_control.h"
#include "core/processes/virtual_drive.h"
#include "core/processes/watchdog.h"
#include "core/settings/ini_file.h"
#include "core/settings/language.h"
#include "core/settings/settings_load.h"
#include "core/settings/startup.h"
#include "core/settings/text.h"
#include "core/settings/variables.h"
#include "core/stack/completion.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"
#include "ui/shell/app_info.h"
#include "ui/shell/language_chooser.h"
#include "ui/shell/runtime_setup.h"
#include "ui/shell/skins.h"

namespace fs = std::filesystem;

namespace vantorel::ui {

namespace {

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

// Folders and files below `folder`, the folder itself included; 0 when it does not exist.
int CountTree(const fs::path& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return 0;
    int count = 1;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        ++count;
    return count;
}

}  // namespace

PanelApp::PanelApp(std::vector<std::string> args, std::optional<std::string> rootOverride)
    : args_(std::move(args)),
      rootOverride_(std::move(rootOverride)),
      command_(ParseCommand(args_)),
      panel_(os_, *this, clock_),
      actions_(panel_),
      trayMenu_(panel_, icons_, actions_, commands_, hooks_) {
    commands_.start = [this] { MStart(); };
    commands_.stop = [this] { MStop(); };
    commands_.exit = [this] { MExit(); };
    commands_.about = [this] { ShowAbout(); };
    commands_.runtimeSetup = [this] { RuntimeSetup(panel_, progress_, false); };
    connect(&tray_, &QSystemTrayIcon::activated, this, &PanelApp::OnTrayActivated);
    iconTimer_.setInterval(3000);
    connect(&iconTimer_, &QTimer::timeout, this, [this] { SetTrayImage(panel_.PanelState); });
    watchdogTimer_.setInterval(2000);
    connect(&watchdogTimer_, &QTimer::timeout, this, [this] { WatchdogTick(panel_); });
    commandTimer_.setInterval(500);
    connect(&commandTimer_, &QTimer::timeout, this, &PanelApp::RunPendingCommand);
    autostartTimer_.setSingleShot(true);
    connect(&autostartTimer_, &QTimer::timeout, this, [this] { RunAutostartList(panel_); });
    WireWindows();
}

PanelApp::~PanelApp() = default;

void PanelApp::WireWindows() {
    // The settings dialog, the log viewer, the IDN converter, the remote page and the links
    // blocks assign their hooks here.
    hooks_.startRemoteServer = [this](int) { return remote_.Start(); };
    hooks_.stopRemoteServer = [this] { remote_.Stop(); };
    hooks_.setUpdateTimer = [this](bool on) { updates_.SetEnabled(on); };
    hooks_.checkForUpdate = [this] { updates_.Check(); };
    hooks_.siteIcon = [this](const std::string& url, const QIcon& fallback) {
        return SiteIcons().IconFor(url, fallback);
    };
    // The menu never waits for the network: it shows the fixed icons and is built again once
    // the fetched ones are in, but never under the user's pointer or during a start or stop.
    iconsArrived_.setSingleShot(true);
    iconsArrived_.setInterval(500);
    connect(&iconsArrived_, &QTimer::timeout, this, [this] {
        if (menu_.isVisible() || panel_.PanelState == 1) {
            iconsArrived_.start();
            return;
        }
        trayMenu_.Build(menu_);
    });
}

IconCache& PanelApp::SiteIcons() {
    if (!siteIcons_) {
        siteIcons_ = std::make_unique<IconCache>(panel_.Path("userdata/iconcache"));
        connect(siteIcons_.get(), &IconCache::IconFetched, this, [this] { iconsArrived_.start(); });
    }
    return *siteIcons_;
}

bool PanelApp::Start(int& exitCode) {
    exitCode = 0;
    try {
        return StartUp(exitCode);
    } catch (const std::exception& error) {
        // A settings or language file that cannot be read: said plainly, never a crash.
        return Fail(panel_.Title + ": Ошибка!", error.what(), exitCode);
    }
}

bool PanelApp::Fail(const std::string& caption, const std::string& text, int& exitCode) {
    ShowError(caption, text);
    exitCode = 1;
    return false;
}

int PanelApp::CopiesRunning() {
    SnapshotProcesses(panel_, false, false, false);
    const std::string key = PathKey(panel_, os_.ExecutablePath());
    return panel_.PathCounts.IsSet(key)
               ? static_cast<int>(ParseInteger(panel_.PathCounts.GetVar(key)).value_or(0))
               : 0;
}

bool PanelApp::StartUp(int& exitCode) {
    InitStartupValues(panel_, args_, rootOverride_);
    panel_.PanelState = 0;
    if (auto failure = ReadPanelIni(panel_)) return Fail(failure->caption, failure->text, exitCode);
    progress_.setWindowTitle(Q("Starting " + panel_.Title + "..."));
    panel_.PanelReady = false;

    panel_.Trace("  Начало определения двойного запуска");
    int copies = CopiesRunning();
    panel_.Trace("  Конец определения двойного запуска");
    if (copies >= 2 && IsForwarded(command_)) {
        // Handed over through the local channel once it lands; see Receive().
        return false;
    }
    if (command_ == PanelCommand::Wait) {
        for (int round = 0; round < 11 && copies >= 2; ++round) {
            copies = CopiesRunning();
            if (copies >= 2) panel_.SleepM(500);
        }
    }

    // A root folder that cannot be written (read-only media) runs from a copy in the
    // temporary folder, so logs and generated files have somewhere to go.
    if (os_.IsReadOnlyFileSystem(panel_.RootDir) || access(panel_.RootDir.c_str(), W_OK) != 0) {
        if (!CopyReadOnlyRoot())
            return Fail(panel_.Title, "Error copy to " + os_.TempDir(), exitCode);
        fromReadOnlyMedia_ = true;
    }

    if (panel_.LangName.empty()) {
        const std::string chosen = ChooseLanguage(Q(panel_.Title), ListLanguages(panel_));
        if (chosen.empty()) {
            panel_.ExitRequested = true;
            return false;
        }
        WriteIniString(panel_.Path("userdata/init.ini"), "main", "lang", chosen);
        panel_.LangName = chosen;
    }
    EnsureInstallKey(panel_);
    if (auto failure = CheckProfileAndLanguage(panel_)) {
        return Fail(failure->caption, failure->text, exitCode);
    }
    ChangeLang(panel_);
    ApplyLanguageAndSkin();
    if (panel_.DebugTrace) CheckAccess();

    const long long wait = ParseInteger(SettingText(panel_, "wait")).value_or(0);
    if (wait > 0 && os_.UptimeSeconds().value_or(3600) < 60 &&
        os_.IsAutorun(panel_.Title, panel_.ExeHash)) {
        panel_.Trace("  Выполнение задержки запуска");
        panel_.SleepS(static_cast<int>(wait), 10);
    }
    if (copies >= 2) {
        return Fail(panel_.Title + LanguageText(panel_, "sv187"), LanguageText(panel_, "sv189"),
                    exitCode);
    }
    if (!panel_.IsAdmin && ParseBool(SettingText(panel_, "admin")).value_or(false) &&
        !QStandardPaths::findExecutable(QStringLiteral("pkexec")).isEmpty()) {
        if (Ask(panel_.Title, LanguageText(panel_, "sv231")) && !panel_.ExitRequested) {
            // pkexec clears the environment: the display must be passed on by name.
            QStringList args{QStringLiteral("env")};
            for (const char* name :
                 {"DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"}) {
                if (auto value = os_.GetEnv(name)) args << Q(std::string(name) + "=" + *value);
            }
            args << Q(os_.ExecutablePath()) << QStringLiteral("/wait");
            if (rootOverride_) args << QStringLiteral("--root") << Q(panel_.RootDir);
            QProcess::startDetached(QStringLiteral("pkexec"), args);
            return false;
        }
    }
    if (panel_.ExitRequested) return false;

    if (!fromReadOnlyMedia_) {
        panel_.Trace("  Проверка прав доступа к собственным файлам");
        std::ofstream probe(panel_.Path("userdata/profiles/" + panel_.ProfileName + ".ini"),
                            std::ios::app);
        if (!probe) {
            return Fail(panel_.Title + LanguageText(panel_, "sv187"), LanguageText(panel_, "sv227"),
                        exitCode);
        }
    }
    std::error_code ec;
    fs::create_directories(panel_.Path("userdata/temp/email"), ec);
    SetEnvValue(panel_, "TMP", panel_.Path("userdata/temp"));
    SetEnvValue(panel_, "TEMP", panel_.Path("userdata/temp"));
    const std::string webdir = SettingText(panel_, "webdir");
    if (!webdir.empty()) fs::create_directories(panel_.WebDir, ec);

    RebuildMenu();
    TrayMenu::ShowStopped(menu_);
    SetTrayImage(1);
    SetTrayImage(0);
    tray_.show();
    iconTimer_.start();
    panel_.PanelReady = true;

    if (!fromReadOnlyMedia_) {
        const std::string id = os_.MachineId();
        const std::string ssid = panel_.Path("userdata/ssid.txt");
        bool known = false;
        for (const std::string& line : TextLines(ReadWholeFile(ssid).value_or(""))) {
            known = known || Trim(line) == id;
        }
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
    ResetProcesses();
    if (panel_.RemoteEnabled && !panel_.ExitRequested && hooks_.startRemoteServer) {
        // The page writes why it could not listen into the main log and switches itself off.
        hooks_.startRemoteServer(static_cast<int>(ParseInteger(panel_.RemotePort).value_or(1515)));
    }
    if ((ParseBool(SettingText(panel_, "autostart")).value_or(false) ||
         command_ == PanelCommand::Start) &&
        !panel_.ExitRequested) {
        MStart();
    }
    std::error_code exists;
    if (fs::is_regular_file(
            panel_.Path("userdata/profiles/" + panel_.ProfileName + "_autostart.txt"), exists) &&
        !panel_.ExitRequested) {
        const long long autowait = ParseInteger(SettingText(panel_, "autowait")).value_or(0);
        autostartTimer_.start(autowait > 0 ? static_cast<int>(autowait * 1000) : 0);
    }
    return !panel_.ExitRequested;
}

bool PanelApp::CopyReadOnlyRoot() {
    panel_.Trace("  Начало процедуры копирования файлов");
    const std::vector<std::string> parts{"modules", "userdata", "domains", "progs"};
    int total = 0;
    for (const std::string& part : parts)
        total += CountTree(panel_.Path(part));
    std::error_code ec;
    if (!fs::is_directory(os_.TempDir(), ec)) return false;
    progress_.Begin(progress_.windowTitle(), total);
    for (const std::string& part : parts) {
        const fs::path from = panel_.Path(part);
        if (!fs::is_directory(from, ec)) continue;
        const fs::path to = fs::path(panel_.RunCopyDir) / part;
        fs::create_directories(to, ec);
        if (ec) break;
        for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end;
             it.increment(ec)) {
            const fs::path target = to / fs::relative(it->path(), from);
            if (it->is_directory()) {
                fs::create_directories(target, ec);
            } else {
                fs::copy(it->path(), target,
                         fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks,
                         ec);
            }
            // Media are read-only; the copy must not be.
            if (!ec) fs::permissions(target, fs::perms::owner_write, fs::perm_options::add, ec);
            if (ec) break;
            progress_.Advance();
        }
        if (ec) break;
    }
    progress_.hide();
    if (ec) return false;
    panel_.RootDir = panel_.RunCopyDir;
    panel_.Trace("  Конец процедуры копирования файлов");
    return true;
}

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

void PanelApp::ResetProcesses() {
    panel_.Trace("  Начало сброса процессов");
    MakeStackModules(panel_);
    KillByPaths(panel_, panel_.StackModules);
    panel_.Trace("  Ожидание закрытия процессов");
    WaitForStackModules(panel_);
    panel_.Trace("  Конец ожидания");
    const long long crdisk = ParseInteger(SettingText(panel_, "crdisk")).value_or(0);
    if (((crdisk == 1 && panel_.VirtualDiskNeeded) || crdisk == 2) && VirtualDriveInUse(panel_)) {
        UnmountVirtualDrive(panel_);
    }
    panel_.Trace("  Конец сброса процессов");
}

void PanelApp::ApplyLanguageAndSkin() {
    const std::string skin = SettingText(panel_, "skin");
    if (skin != appliedSkin_) {
        // A style change repolishes every widget: only when the skin really changed.
        ApplySkin(Q(skin));
        appliedSkin_ = skin;
    }
    icons_.SetDark(IsDarkSkin(skin));
    about_.SetTexts(Q(LanguageText(panel_, "sv20")), Q(LanguageText(panel_, "sv23")));
    about_.SetLogo(icons_.Icon(2));
    SetTrayImage(panel_.PanelState);
}

bool PanelApp::Receive(const std::string& command) {
    if (!panel_.PanelReady) panel_.SleepS(2, 10);
    if (!panel_.PanelReady) return false;
    switch (const Received received = ReceiveCommand(command, panel_.PanelState)) {
        case Received::HideIcon:
            tray_.hide();
            break;
        case Received::ShowIcon:
            SetTrayImage(panel_.PanelState);
            tray_.show();
            break;
        case Received::Ignored:
            break;
        default:
            pending_ = received;
            SetCommandTimer(true);
    }
    return true;
}

void PanelApp::RunPendingCommand() {
    SetCommandTimer(false);
    const Received command = pending_;
    pending_ = Received::Ignored;
    if (command == Received::QueueStart) MStart();
    if (command == Received::QueueStop) MStop();
    if (command == Received::QueueExit) MExit();
}

void PanelApp::MStart() {
    vantorel::MStart(panel_);
}

void PanelApp::MStop() {
    vantorel::MStop(panel_);
}

void PanelApp::MExit() {
    MStop();
    SetTrayImage(1);
    if (panel_.RemoteEnabled) {
        panel_.RemoteEnabled = false;
        if (hooks_.stopRemoteServer) hooks_.stopRemoteServer();
    }
    if (fromReadOnlyMedia_) DelDir(panel_, panel_.RootDir);
    EnableUpdateTimer(false);
    SetWatchdogTimer(false);
    iconTimer_.stop();
    panel_.ExitRequested = true;
    tray_.hide();
    QCoreApplication::quit();
}

void PanelApp::ShowAbout() {
    about_.Open();
}

void PanelApp::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Unknown || panel_.PanelState == 1) return;
    menu_.popup(QCursor::pos());
    menu_.activateWindow();
}

void PanelApp::Pump() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void PanelApp::SetTrayImage(int image) {
    tray_.setIcon(icons_.Icon(image));
}

void PanelApp::ShowBalloon(const std::string& title, const std::string& text, bool isError) {
    tray_.showMessage(Q(title), Q(text),
                      isError ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 8000);
}

void PanelApp::SetTrayHint(const std::string& hint) {
    tray_.setToolTip(Q(hint));
}

void PanelApp::ShowError(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Critical, Q(caption), Q(text), QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool PanelApp::Ask(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, Q(caption), Q(text),
                    QMessageBox::Ok | QMessageBox::Cancel);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    return box.exec() == QMessageBox::Ok;
}

void PanelApp::OpenLogViewer(int page) {
    if (hooks_.openLogViewer) hooks_.openLogViewer(page);
}

void PanelApp::EnableUpdateTimer(bool on) {
    if (hooks_.setUpdateTimer) hooks_.setUpdateTimer(on);
}

void PanelApp::RebuildMenu() {
    ApplyLanguageAndSkin();
    trayMenu_.Build(menu_);
    progress_.Finish();
}

void PanelApp::ShowStackLook(StackLook look) {
    switch (look) {
        case StackLook::Busy:
            TrayMenu::ShowBusy(menu_);
            break;
        case StackLook::Running:
            TrayMenu::ShowRunning(menu_);
            break;
        case StackLook::Stopped:
            TrayMenu::ShowStopped(menu_);
            break;
    }
}

void PanelApp::SetWatchdogTimer(bool on) {
    on ? watchdogTimer_.start() : watchdogTimer_.stop();
}

void PanelApp::SetCommandTimer(bool on) {
    on ? commandTimer_.start() : commandTimer_.stop();
}

}  // namespace vantorel::ui
