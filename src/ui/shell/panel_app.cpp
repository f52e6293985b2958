#include "ui/shell/panel_app.h"

#include "core/desk/log_tabs.h"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTabWidget>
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
#include "ui/shell/language_chooser.h"
#include "ui/shell/panel_application.h"
#include "ui/shell/runtime_setup.h"
#include "ui/shell/skins.h"

namespace fs = std::filesystem;

namespace vantorel::ui {

namespace {

int g_quitPipe[2] = {-1, -1};

// Qt's own complaints that matter to a user (the display went away, a platform failure) go into
// the main log too, so a panel that vanished with its display leaves a line saying why.
Panel* g_loggingPanel = nullptr;
QtMessageHandler g_qtHandler = nullptr;

void LogQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool display = message.contains(QLatin1String("X11 connection")) ||
                         message.contains(QLatin1String("X server"));
    if (g_loggingPanel && (type == QtCriticalMsg || type == QtFatalMsg || display)) {
        g_loggingPanel->Log("  " + message.toStdString());
    }
    if (g_qtHandler) g_qtHandler(type, context, message);
}

void OnQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] auto written = write(g_quitPipe[1], &byte, 1);
}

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
    connect(&iconTimer_, &QTimer::timeout, this, [this] { SetTrayImage(TrayImage(panel_)); });
    watchdogTimer_.setInterval(2000);
    connect(&watchdogTimer_, &QTimer::timeout, this, [this] { WatchdogTick(panel_); });
    exitTimer_.setInterval(100);
    connect(&exitTimer_, &QTimer::timeout, this, [this] {
        if (panel_.PanelState != 1) MExit();
    });
    commandTimer_.setInterval(500);
    connect(&commandTimer_, &QTimer::timeout, this, &PanelApp::RunPendingCommand);
    WatchQuitSignals();
    g_qtHandler = qInstallMessageHandler(LogQtMessage);
    if (auto* app = dynamic_cast<PanelApplication*>(QCoreApplication::instance())) {
        app->SetFailureHandler([this](const std::string& what) { OnEventFailure(what); });
    }
    autostartTimer_.setSingleShot(true);
    connect(&autostartTimer_, &QTimer::timeout, this, [this] { RunAutostartList(panel_); });
    WireWindows();
}

PanelApp::~PanelApp() {
    if (auto* app = dynamic_cast<PanelApplication*>(QCoreApplication::instance())) {
        app->SetFailureHandler(nullptr);
    }
    qInstallMessageHandler(g_qtHandler);
    g_loggingPanel = nullptr;
}

void PanelApp::WatchQuitSignals() {
    if (g_quitPipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_quitPipe) != 0) {
        return;
    }
    quitSignal_ = std::make_unique<QSocketNotifier>(g_quitPipe[0], QSocketNotifier::Read);
    connect(quitSignal_.get(), &QSocketNotifier::activated, this, [this] {
        char byte;
        [[maybe_unused]] auto got = read(g_quitPipe[0], &byte, 1);
        if (!panel_.ExitRequested) MExit();
    });
    struct sigaction action {};
    action.sa_handler = OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaction(signal, &action, nullptr);
}

void PanelApp::WireWindows() {
    hooks_.openLogViewer = [this](int page) { logViewer_.OpenLogsOn(page); };
    logViewer_.SetEmailOpener([this](const std::string& path) { actions_.OpenWithEditor(path); });
    hooks_.openIdnConverter = [this] { idnConverter_.ShowConverter(); };
    hooks_.loadLinks = [this](TrayMenu&) { links_.Load(); };
    hooks_.addSiteLinks = [this](TrayMenu& menu, QMenu& top) { links_.AddSiteLinks(menu, top); };
    hooks_.addPrograms = [this](TrayMenu& menu, QMenu& top) { links_.AddPrograms(menu, top); };
    hooks_.addFavourites = [this](TrayMenu& menu, QMenu& top) { links_.AddFavourites(menu, top); };
    hooks_.openSettings = [this] { OpenSettings(); };
    hooks_.switchProfile = [this](const std::string& profile) {
        SwitchProfile(panel_, stack_, profile, SwitchFrom::TrayMenu);
    };
    hooks_.startRemoteServer = [this](int) { return remote_.Start(); };
    hooks_.stopRemoteServer = [this] { remote_.Stop(); };
    hooks_.setUpdateTimer = [this](bool on) { updates_.SetEnabled(on); };
    hooks_.checkForUpdate = [this] { updates_.Check(); };
    links_.SetSiteIcons([this](const std::string& url) { return SiteIcons().IconFile(url); });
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

void PanelApp::OpenSettings() {
    if (!settings_) settings_ = new SettingsDialog(panel_, stack_);
    settings_->SetBusy(panel_.PanelState == 1);
    settings_->Open();
}

bool PanelApp::SetRemoteControl(bool on) {
    panel_.RemoteEnabled = on;
    if (!on) {
        remote_.Stop();
        return false;
    }
    // Opened again, so a new port, address or password takes effect at once.
    return remote_.Start();
}

OpenWindows PanelApp::HideWindows() {
    OpenWindows windows;
    const auto hide = [](QWidget& window) {
        const bool visible = window.isVisible();
        window.hide();
        return visible;
    };
    windows.about = hide(about_);
    windows.idnConverter = hide(idnConverter_);
    windows.updateNotice = hide(updates_.Notice());
    windows.logViewer = hide(logViewer_);
    if (settings_) {
        windows.settingsPage = settings_->Pages().currentIndex();
        windows.left = settings_->x();
        windows.top = settings_->y();
        windows.settings = hide(*settings_);
    }
    return windows;
}

void PanelApp::ShowWindows(const OpenWindows& windows) {
    if (settings_) settings_->deleteLater();
    settings_ = new SettingsDialog(panel_, stack_);
    settings_->Pages().setCurrentIndex(windows.settingsPage);
    if (windows.about) about_.Open();
    if (windows.idnConverter) idnConverter_.show();
    if (windows.updateNotice) updates_.Notice().show();
    if (windows.logViewer) {
        logViewer_.OpenLogs();
        logViewer_.raise();
        logViewer_.activateWindow();
    }
    if (windows.settings) {
        OpenSettings();
        settings_->move(windows.left, windows.top);
    }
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
    // Said on the terminal too: a panel started from one (or by a script) ends with a reason.
    std::cerr << caption << "\n" << text << std::endl;
    ShowError(caption, text);
    exitCode = 1;
    return false;
}

int PanelApp::HandOver(const std::string& word) {
    // A panel that is still starting up takes its channel a moment later.
    std::unique_ptr<ChannelConnection> link;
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
        if (!answer) continue;
        if (answer->kind == "event") std::cout << answer->text << std::endl;
        if (answer->kind == "note") std::cerr << answer->text << std::endl;
        if (answer->kind == "done") {
            (answer->code == kExitOk ? std::cout : std::cerr) << answer->text << std::endl;
            return answer->code;
        }
    }
}

void PanelApp::Listen() {
    std::string error;
    listener_ = ListenChannel(panel_.ServicePrefix, error);
    if (!listener_) {
        panel_.Log("  " + error);
        return;
    }
    channel_ = std::make_unique<PanelChannel>(panel_, *listener_, HolderText(panel_, "tray panel"));
    channel_->AddFrontEndCommand("hide", [this] {
        tray_.hide();
        return std::string("the tray icon is hidden");
    });
    channel_->AddFrontEndCommand("show", [this] {
        SetTrayImage(panel_.PanelState);
        tray_.show();
        return std::string("the tray icon is shown");
    });
    channelReady_ = std::make_unique<QSocketNotifier>(static_cast<qintptr>(channel_->Handle()),
                                                      QSocketNotifier::Read);
    // Requests are taken at once (a status is answered even inside a start's wait); the stack
    // commands run from the command timer, on the loop itself.
    connect(channelReady_.get(), &QSocketNotifier::activated, this, [this] {
        channel_->ServiceReady();
        if (channel_->HasPending()) SetCommandTimer(true);
    });
}

bool PanelApp::StartUp(int& exitCode) {
    InitStartupValues(panel_, args_, rootOverride_);
    panel_.PanelState = 0;
    if (auto failure = ReadPanelIni(panel_)) return Fail(failure->caption, failure->text, exitCode);
    g_loggingPanel = &panel_;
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
    if (secondCopy && IsForwarded(command_)) {
        // /restart only restarts a running stack; vantorelctl's restart also starts one.
        exitCode = HandOver(command_ == PanelCommand::Restart ? kRestartRunning
                                                              : CommandText(command_).substr(1));
        return false;
    }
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
        if (!CopyReadOnlyRoot())
            return Fail(panel_.Title, "Error copy to " + os_.TempDir(), exitCode);
        fromReadOnlyMedia_ = true;
        // The media could not hold the lock; the copy does.
        if (!lock_) lock_ = TryLockPanel(PanelLockPath(panel_), lockError);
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
    // A lock that cannot even be opened is a folder the panel cannot write: refused below, after
    // the offer to run with administrator rights.
    if (!lock_ && lockError.empty()) {
        const std::string holder = PanelLockHolder(PanelLockPath(panel_));
        return Fail(panel_.Title + LanguageText(panel_, "sv187"),
                    LanguageText(panel_, "sv189") + (holder.empty() ? "" : "\n(" + holder + ")"),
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
        if (!probe || !lock_) {
            return Fail(panel_.Title + LanguageText(panel_, "sv187"), LanguageText(panel_, "sv227"),
                        exitCode);
        }
    }
    if (!lock_) return Fail(panel_.Title + LanguageText(panel_, "sv187"), lockError, exitCode);
    lock_->Describe(HolderText(panel_, "tray panel"));
    Listen();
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
        // A part the root folder does not have is no failure (is_directory reports it in ec).
        if (!fs::is_directory(from, ec)) {
            ec.clear();
            continue;
        }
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

void PanelApp::TraceSystem() {
    if (!panel_.DebugTrace) return;
    // The kernel's version stands for the build numbers; Linux has no service packs and no
    // Vista line.
    const QString kernel = QSysInfo::kernelVersion();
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
    about_.SetTexts(Q(LanguageText(panel_, "sv20")), Q(LanguageText(panel_, "sv23")));
    logViewer_.Retranslate();
    idnConverter_.Retranslate();
    PickIconVariant();
}

void PanelApp::PickIconVariant() {
    icons_.SetDark(UsesDarkIcons(SettingText(panel_, "skin")));
    about_.SetLogo(icons_.Icon(2));
    SetTrayImage(panel_.PanelState);
}

void PanelApp::RunPendingCommand() {
    // Commands wait for the panel to be up; the timer comes back for them.
    if (!channel_ || !panel_.PanelReady) return;
    SetCommandTimer(false);
    channel_->RunPending();
    if ((channel_->ExitRequested() || exitPending_) && !panel_.ExitRequested) {
        MExit();
    } else if (channel_->HasPending()) {
        SetCommandTimer(true);
    }
}

void PanelApp::MStart() {
    StartFromProfile(panel_);
    if (exitPending_) MExit();
}

void PanelApp::MStop() {
    vantorel::MStop(panel_);
    if (exitPending_) MExit();
}

void PanelApp::AppStack::Start() {
    if (!app_.exitPending_) vantorel::MStart(app_.panel_);
}

void PanelApp::AppStack::Stop() {
    vantorel::MStop(app_.panel_);
}

void PanelApp::MExit() {
    // Asked in the middle of a start or stop (from inside one of its waits): the exit follows
    // when it is done, so the stack is never left half started.
    if (panel_.PanelState == 1) {
        exitPending_ = true;
        exitTimer_.start();
        return;
    }
    exitPending_ = false;
    exitTimer_.stop();
    vantorel::MStop(panel_);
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

void PanelApp::OnEventFailure(const std::string& what) {
    panel_.Log("  " + what);
    ShowBalloon(panel_.Title + LanguageText(panel_, "sv187"), what, true);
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

void PanelApp::OpenLogViewerAt(const std::string& file) {
    OpenLogViewer(LogTabOfFile(panel_, file));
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
    if (settings_) settings_->SetBusy(look == StackLook::Busy);
    logViewer_.ShowStackLook(look);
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
