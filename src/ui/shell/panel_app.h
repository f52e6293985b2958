#pragma once

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/control/panel_channel.h"
#include "core/settings/panel.h"
#include "core/settings/profiles.h"
#include "platform/local_channel.h"
#include "platform/native_platform.h"
#include "ui/shell/command_line.h"
#include "ui/shell/settings_dialog.h"
#include "ui/tray/about_box.h"
#include "ui/tray/fixed_icons.h"
#include "ui/tray/icon_cache.h"
#include "ui/tray/idn_converter.h"
#include "ui/tray/links_menu.h"
#include "ui/tray/log_viewer.h"
#include "ui/tray/menu_actions.h"
#include "ui/tray/progress_window.h"
#include "ui/tray/remote_server.h"
#include "ui/tray/tray_menu.h"
#include "ui/tray/update_check.h"
#include "ui/tray/window_openers.h"

namespace vantorel::ui {

// The tray panel: the core's front end made of a tray icon, its menu and the small windows, all
// on one event loop. The start and stop procedures run on that loop; their waits pump it
// (Pump), so the icon, the menu and every window stay alive during a start.
//
// Windows built elsewhere plug in through Hooks() (see window_openers.h) before Run() builds
// the first menu: WireWindows() in panel_app.cpp is the one place that does it.
class PanelApp : public QObject, public PanelHost {
    Q_OBJECT

  public:
    // `rootOverride` replaces the executable's folder as the root folder (tests, the demo).
    explicit PanelApp(std::vector<std::string> args,
                      std::optional<std::string> rootOverride = std::nullopt);
    ~PanelApp() override;

    // The whole start-up; false when the panel must end at once (a second copy that handed its
    // command over, a refused start-up, the language chooser closed). `exitCode` says how.
    bool Start(int& exitCode);

    Panel& GetPanel() { return panel_; }
    TrayHooks& Hooks() { return hooks_; }
    QMenu& Menu() { return menu_; }
    QSystemTrayIcon& Tray() { return tray_; }
    ProgressWindow& Progress() { return progress_; }

    // The menu's own actions.
    void MStart();
    void MStop();
    void MExit();
    void ShowAbout();
    void ApplyLanguageAndSkin();

    // PanelHost.
    void Pump() override;
    void SetTrayImage(int image) override;
    void ShowBalloon(const std::string& title, const std::string& text, bool isError) override;
    void SetTrayHint(const std::string& hint) override;
    void ShowError(const std::string& caption, const std::string& text) override;
    bool Ask(const std::string& caption, const std::string& text) override;
    void OpenLogViewer(int page) override;
    void OpenLogViewerAt(const std::string& file) override;
    void EnableUpdateTimer(bool on) override;
    void RebuildMenu() override;
    void ShowStackLook(StackLook look) override;
    void SetWatchdogTimer(bool on) override;
    void SetCommandTimer(bool on) override;
    bool SetRemoteControl(bool on) override;
    OpenWindows HideWindows() override;
    void ShowWindows(const OpenWindows& windows) override;

    // The settings dialog (MSettings): filled and shown, or brought to the front.
    void OpenSettings();

  private:
    void WireWindows();
    // The site icon cache, made once the root folder is known.
    IconCache& SiteIcons();
    // A build of the menu, with the progress window while the icons it asked for are fetched.
    void BuildMenu();
    // The small windows are made when they are opened and freed when they are closed: a panel
    // that sits in the tray keeps none of them.
    LogViewer& Viewer();
    IdnConverter& Converter();
    bool StartUp(int& exitCode);
    // Qt's complaints that matter to a user go into the panel's main log from now on.
    void LogQtMessagesToPanel();
    bool Fail(const std::string& caption, const std::string& text, int& exitCode);
    // A second copy's command handed to the panel that holds the root folder; its event lines
    // are printed as they come. Returns the exit status the panel answered.
    int HandOver(const std::string& word);
    void Listen();
    bool CopyReadOnlyRoot();
    // Under /debug: the system the panel runs on, as lines without date and time.
    void TraceSystem();
    void CheckAccess();
    void ResetProcesses();
    void OnTrayActivated(QSystemTrayIcon::ActivationReason reason);
    // SIGTERM, SIGHUP and SIGINT (the session ending, a kill, Ctrl+C) run the exit action from
    // the event loop, so the stack is stopped before the panel goes.
    void WatchQuitSignals();
    // The light or dark icons for the skin and the colours in use, on the tray.
    void PickIconVariant();
    void RunPendingCommand();
    // An exception an event handler let out (see PanelApplication): logged, shown in a balloon;
    // the panel and its stack go on.
    void OnEventFailure(const std::string& what);

    std::vector<std::string> args_;
    std::optional<std::string> rootOverride_;
    PanelCommand command_;

    NativePlatform os_;
    Clock clock_;
    Panel panel_;

    FixedIcons icons_;
    TrayHooks hooks_;
    MenuActions actions_;
    MenuCommands commands_;
    TrayMenu trayMenu_;
    QMenu menu_;
    QSystemTrayIcon tray_;
    ProgressWindow progress_;
    QPointer<AboutBox> about_;
    QPointer<LogViewer> logViewer_;
    // The log viewer opens again at the size the user gave it.
    QSize logViewerSize_;
    // A desktop switched between light and dark while the panel runs gets the other icons.
    PaletteWatcher paletteWatcher_{[this] { PickIconVariant(); }};
    QPointer<IdnConverter> idnConverter_;
    LinksMenu links_{panel_, actions_};
    // The stack as the profile menu, the settings dialog and the remote page start and stop it.
    // Their operations run a stop and a start in one go: an Exit chosen meanwhile skips a start
    // still to come and is carried out by exitTimer_ once the operation is over.
    class AppStack : public StackControl {
      public:
        explicit AppStack(PanelApp& app) : app_(app) {}
        void Start() override;
        void Stop() override;

      private:
        PanelApp& app_;
    };
    AppStack stack_{*this};
    // Made anew by every reload; the old one goes once its own button handler has returned.
    QPointer<SettingsDialog> settings_;
    // A reload makes the dialog anew; it comes back at the size the user gave it.
    QSize reloadedSettingsSize_;
    RemoteServer remote_{panel_, stack_};
    UpdateChecker updates_{panel_};
    std::unique_ptr<IconCache> siteIcons_;
    std::unique_ptr<IconFetchProgress> fetchProgress_;

    QTimer iconTimer_;       // the icon follows PanelState every three seconds
    QTimer watchdogTimer_;   // the watchdog while the stack runs
    QTimer commandTimer_;    // runs the commands handed over through the channel
    QTimer autostartTimer_;  // runs the profile's autostart list once
    QTimer iconsArrived_;    // rebuilds the menu once a burst of fetched site icons is in
    QTimer exitTimer_;       // carries out an Exit asked during a start or stop once it is over
    std::unique_ptr<QObject> quitSignal_;
    // The one-panel lock and the local channel other copies and vantorelctl hand commands over.
    std::unique_ptr<PanelLock> lock_;
    std::unique_ptr<ChannelListener> listener_;
    std::unique_ptr<PanelChannel> channel_;
    std::unique_ptr<QObject> channelReady_;
    bool fromReadOnlyMedia_ = false;
    bool exitPending_ = false;
    // The hint the core gave and the stack's last settled look, which the hint names.
    std::string trayHint_;
    StackLook stackLook_ = StackLook::Stopped;
    // None yet: the first load applies even the desktop look, which takes the buttons' icons off.
    std::string appliedSkin_;
};

}  // namespace vantorel::ui
