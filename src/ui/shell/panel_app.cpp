/*
 * PanelApp connects the core Panel to Qt: the constructor wires the menu commands, timers,
 * quit-signal notifier and Qt message handler, and WireWindows plugs the windows into the tray
 * menu's hooks. The small windows are made on first use, held through QPointer and freed when
 * hidden. HideWindows and ShowWindows record and rebuild them around a reload. A PanelState of 1
 * is treated as a start or stop in progress: the windows show the busy look, tray clicks are
 * ignored, and MExit only marks itself pending. exitTimer_ polls until the state changes and then
 * finishes the exit.
 */
#include "ui/shell/panel_app.h"

#include "core/desk/log_tabs.h"

#include <QApplication>
#include <QCursor>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include "core/settings/variables.h"
#include "core/stack/completion.h"
#include "core/stack/fresh_start.h"
#include "core/stack/start.h"
#include "core/stack/stop.h"
#include "core/stack/watchdog.h"
#include "platform/end_request.h"
#include "ui/shell/handle_notifier.h"
#include "ui/shell/panel_application.h"
#include "ui/shell/qt_text.h"
#include "ui/shell/qt_translations.h"
#include "ui/shell/runtime_setup.h"
#include "ui/shell/screen_fit.h"
#include "ui/shell/skins.h"
#include "ui/shell/tray_hint.h"
#include "ui/tray/free_when_hidden.h"

namespace vantorel::ui {

namespace {

// Qt's own complaints that matter to a user (the display went away, a platform failure) go into
// the main log too, so a panel that vanished with its display leaves a line saying why.
Panel* g_loggingPanel = nullptr;
// The handler Qt had before, kept for chaining and put back by the destructor.
QtMessageHandler g_qtHandler = nullptr;

void LogQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Messages about losing the X display are logged at any severity, not only critical or fatal
    // ones.
    const bool display = message.contains(QLatin1String("X11 connection")) ||
                         message.contains(QLatin1String("X server"));
    // Until LogQtMessagesToPanel sets the pointer, messages are only passed on.
    if (g_loggingPanel && (type == QtCriticalMsg || type == QtFatalMsg || display)) {
        g_loggingPanel->Log("  " + message.toStdString());
    }
    // Chaining keeps Qt's usual output as well.
    if (g_qtHandler) g_qtHandler(type, context, message);
}

}  // namespace

// Members start in header order, so ParseCommand reads the member args_, because the parameter has
// already been moved from; panel_ needs os_ and clock_, which come before it.
PanelApp::PanelApp(std::vector<std::string> args, std::optional<std::string> rootOverride)
    : args_(std::move(args)),
      rootOverride_(std::move(rootOverride)),
      command_(ParseCommand(args_)),
      panel_(os_, *this, clock_),
      actions_(panel_),
      trayMenu_(panel_, icons_, actions_, commands_, hooks_) {
    // The menu goes through PanelApp's own MStart and MStop so that an exit asked during them is
    // carried out afterwards.
    commands_.start = [this] { MStart(); };
    commands_.stop = [this] { MStop(); };
    commands_.exit = [this] { MExit(); };
    commands_.about = [this] { ShowAbout(); };
    commands_.runtimeSetup = [this] { RuntimeSetup(panel_, progress_, false); };
    QApplication::setWindowIcon(ProgramIcon());
    connect(&tray_, &QSystemTrayIcon::activated, this, &PanelApp::OnTrayActivated);
    iconTimer_.setInterval(3000);
    connect(&iconTimer_, &QTimer::timeout, this, [this] { SetTrayImage(TrayImage(panel_)); });
    watchdogTimer_.setInterval(2000);
    connect(&watchdogTimer_, &QTimer::timeout, this, [this] { WatchdogTick(panel_); });
    exitTimer_.setInterval(100);
    // Every 100 ms while an exit is pending; once PanelState is no longer 1, MExit runs again and
    // this time completes.
    connect(&exitTimer_, &QTimer::timeout, this, [this] {
        if (panel_.PanelState != 1) MExit();
    });
    commandTimer_.setInterval(500);
    // RunPendingCommand stops this timer while it works and starts it again only if commands
    // remain.
    connect(&commandTimer_, &QTimer::timeout, this, &PanelApp::RunPendingCommand);
    WatchQuitSignals();
    g_qtHandler = qInstallMessageHandler(LogQtMessage);
    // Only a PanelApplication can report exceptions from event handlers; with any other
    // application no failure handler is set.
    if (auto* app = dynamic_cast<PanelApplication*>(QCoreApplication::instance())) {
        app->SetFailureHandler([this](const std::string& what) { OnEventFailure(what); });
    }
    autostartTimer_.setSingleShot(true);
    connect(&autostartTimer_, &QTimer::timeout, this, [this] { RunAutostartList(panel_); });
    WireWindows();
}

void PanelApp::LogQtMessagesToPanel() {
    g_loggingPanel = &panel_;
}

// The windows are deleted explicitly before the members their hide callbacks write to are
// destroyed.
PanelApp::~PanelApp() {
    // Windows still open would outlive the pointers their hiding clears.
    delete about_;
    delete logViewer_;
    delete idnConverter_;
    delete settings_;
    if (auto* app = dynamic_cast<PanelApplication*>(QCoreApplication::instance())) {
        // Cleared so the application cannot call back into a destroyed PanelApp.
        app->SetFailureHandler(nullptr);
    }
    qInstallMessageHandler(g_qtHandler);
    g_loggingPanel = nullptr;
}

void PanelApp::WatchQuitSignals() {
    quitSignal_ = NotifyWhenReady(WatchEndRequests(), [this] {
        TakeEndRequest();
        // An exit already under way is not started a second time.
        if (!panel_.ExitRequested) MExit();
    });
}

void PanelApp::WireWindows() {
    // Each window hook goes through Viewer() or Converter(), which make the window when it is
    // first needed.
    hooks_.openLogViewer = [this](int page) { Viewer().OpenLogsOn(page); };
    hooks_.openIdnConverter = [this] { Converter().ShowConverter(); };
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
    // Every fetched icon restarts this single-shot timer, so a burst of icons leads to one rebuild
    // 500 ms after the last.
    iconsArrived_.setInterval(500);
    connect(&iconsArrived_, &QTimer::timeout, this, [this] {
        if (menu_.isVisible() || panel_.PanelState == 1) {
            // Retried after another 500 ms until the menu is closed and no start or stop is
            // running.
            iconsArrived_.start();
            return;
        }
        BuildMenu();
    });
}

void PanelApp::BuildMenu() {
    trayMenu_.Build(menu_);
    // fetchProgress_ is made together with siteIcons_, so it exists here.
    if (siteIcons_) fetchProgress_->BuildDone(Q(LanguageText(panel_, "sv251")));
}

LogViewer& PanelApp::Viewer() {
    if (logViewer_) return *logViewer_;
    logViewer_ = new LogViewer(panel_);
    logViewer_->SetEmailOpener([this](const std::string& path) { actions_.OpenWithEditor(path); });
    // A viewer opened during a start or stop shows the busy look; stackLook_ holds only settled
    // looks.
    logViewer_->ShowStackLook(panel_.PanelState == 1 ? StackLook::Busy : stackLook_);
    // logViewerSize_ stays invalid until a viewer has been hidden once.
    if (logViewerSize_.isValid()) FitOnScreen(*logViewer_, logViewerSize_);
    new FreeWhenHidden(logViewer_, [this](QWidget& window) { logViewerSize_ = window.size(); });
    return *logViewer_;
}

IdnConverter& PanelApp::Converter() {
    if (idnConverter_) return *idnConverter_;
    idnConverter_ = new IdnConverter(panel_);
    new FreeWhenHidden(idnConverter_);
    return *idnConverter_;
}

void PanelApp::OpenSettings() {
    if (!settings_) {
        settings_ = new SettingsDialog(panel_, stack_);
        // A reload hides the dialog (and so frees it) and makes it anew.
        new FreeWhenHidden(settings_);
    }
    // The dialog is told about a running start or stop each time it is opened.
    settings_->SetBusy(panel_.PanelState == 1);
    settings_->Open();
}

bool PanelApp::SetRemoteControl(bool on) {
    panel_.RemoteEnabled = on;
    if (!on) {
        // Turning it off stops the server and reports false; turning it on reports whether the
        // server started.
        remote_.Stop();
        return false;
    }
    // Opened again, so a new port, address or password takes effect at once.
    return remote_.Start();
}

OpenWindows PanelApp::HideWindows() {
    OpenWindows windows;
    const auto hide = [](QWidget* window) {
        // A window that was never made, or was already freed, counts as not open.
        const bool visible = window && window->isVisible();
        if (window) window->hide();
        return visible;
    };
    windows.about = hide(about_);
    windows.idnConverter = hide(idnConverter_);
    windows.updateNotice = hide(updates_.Notice());
    windows.logViewer = hide(logViewer_);
    if (settings_) {
        // The page and position are read before hiding, because hiding frees the dialog.
        windows.settingsPage = settings_->Pages().currentIndex();
        windows.left = settings_->x();
        windows.top = settings_->y();
        reloadedSettingsSize_ = settings_->size();
        windows.settings = hide(settings_);
    }
    return windows;
}

void PanelApp::ShowWindows(const OpenWindows& windows) {
    if (windows.about) ShowAbout();
    if (windows.idnConverter) Converter().show();
    if (windows.updateNotice) updates_.ShowNotice();
    if (windows.logViewer) {
        LogViewer& viewer = Viewer();
        viewer.OpenLogs();
        viewer.raise();
        viewer.activateWindow();
    }
    if (windows.settings) {
        // OpenSettings makes a new dialog, since the old one was freed when hidden; its page, size
        // and position are then restored.
        OpenSettings();
        settings_->Pages().setCurrentIndex(windows.settingsPage);
        settings_->resize(reloadedSettingsSize_);
        settings_->move(windows.left, windows.top);
    }
}

IconCache& PanelApp::SiteIcons() {
    if (!siteIcons_) {
        // Made on first use because its folder comes from the root folder, which is known only
        // after start-up.
        siteIcons_ = std::make_unique<IconCache>(panel_.Path("userdata/iconcache"));
        connect(siteIcons_.get(), &IconCache::IconFetched, this, [this] { iconsArrived_.start(); });
        fetchProgress_ = std::make_unique<IconFetchProgress>(*siteIcons_, progress_);
    }
    return *siteIcons_;
}

void PanelApp::ApplyLanguageAndSkin() {
    const std::string skin = SettingText(panel_, "skin");
    // appliedSkin_ starts empty, so the first call always applies a skin.
    if (skin != appliedSkin_) {
        // A style change repolishes every widget: only when the skin really changed.
        ApplySkin(Q(skin));
        appliedSkin_ = skin;
    }
    UseQtTranslations(panel_.LangName);
    if (about_) about_->Retranslate(panel_);
    // Set in English before any language is loaded; in the language from then on.
    progress_.setWindowTitle(Q(LanguageText(panel_, "starting") + " " + panel_.Title + "..."));
    if (logViewer_) logViewer_->Retranslate();
    if (idnConverter_) idnConverter_->Retranslate();
    // Called after the skin is applied because the icon variant depends on the skin setting.
    PickIconVariant();
}

void PanelApp::PickIconVariant() {
    icons_.SetDark(UsesDarkIcons(SettingText(panel_, "skin")));
    SetTrayImage(panel_.PanelState);
}

void PanelApp::RunPendingCommand() {
    // Commands wait for the panel to be up; the timer comes back for them.
    if (!channel_ || !panel_.PanelReady) return;
    // Stopped first because a command such as /start pumps the event loop during its waits, and a
    // running timer would call this method again from inside it.
    SetCommandTimer(false);
    channel_->RunPending();
    // Exits for an exit command or for an Exit that was waiting on a start or stop.
    if ((channel_->ExitRequested() || exitPending_) && !panel_.ExitRequested) {
        MExit();
    } else if (channel_->HasPending()) {
        SetCommandTimer(true);
    }
}

void PanelApp::MStart() {
    StartFromProfile(panel_);
    // exitPending_ is set when Exit was chosen during the start or stop that just returned.
    if (exitPending_) MExit();
}

void PanelApp::MStop() {
    vantorel::MStop(panel_);
    if (exitPending_) MExit();
}

void PanelApp::AppStack::Start() {
    // An operation that stops and then starts skips the start when an exit is waiting.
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
    // Cleared so the exit timer does not call MExit again.
    exitPending_ = false;
    exitTimer_.stop();
    vantorel::MStop(panel_);
    SetTrayImage(1);
    if (panel_.RemoteEnabled) {
        panel_.RemoteEnabled = false;
        if (hooks_.stopRemoteServer) hooks_.stopRemoteServer();
    }
    // The folder is removed only when fromReadOnlyMedia_ is set.
    if (fromReadOnlyMedia_) DelDir(panel_, panel_.RootDir);
    EnableUpdateTimer(false);
    SetWatchdogTimer(false);
    iconTimer_.stop();
    // The quit-signal handler and RunPendingCommand check this flag and do not call MExit again.
    panel_.ExitRequested = true;
    tray_.hide();
    QCoreApplication::quit();
}

void PanelApp::ShowAbout() {
    if (!about_) {
        about_ = new AboutBox;
        about_->Retranslate(panel_);
        new FreeWhenHidden(about_);
    }
    about_->Open();
}

void PanelApp::OnTrayActivated(QSystemTrayIcon::ActivationReason reason) {
    // Unknown activations and clicks during a start or stop open no menu.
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
    // The balloon stays for 8000 ms; errors get the critical icon.
    tray_.showMessage(Q(title), Q(text),
                      isError ? QSystemTrayIcon::Critical : QSystemTrayIcon::Information, 8000);
}

void PanelApp::SetTrayHint(const std::string& hint) {
    trayHint_ = hint;
    // The settled look is passed both as the current look and as the last settled one.
    tray_.setToolTip(Q(TrayHintWithState(panel_, trayHint_, stackLook_, stackLook_)));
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
    BuildMenu();
    // Whatever showed the window before the build is over; fetched icons keep it up themselves.
    if (!siteIcons_ || siteIcons_->Pending() == 0) progress_.Finish();
}

void PanelApp::ShowStackLook(StackLook look) {
    if (settings_) settings_->SetBusy(look == StackLook::Busy);
    // The tooltip is built before stackLook_ changes, so it gets the new look and the previous
    // settled one.
    tray_.setToolTip(Q(TrayHintWithState(panel_, trayHint_, look, stackLook_)));
    // Busy is never stored, so once a start or stop is over the last settled look is still known.
    if (look != StackLook::Busy) stackLook_ = look;
    if (logViewer_) logViewer_->ShowStackLook(look);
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
