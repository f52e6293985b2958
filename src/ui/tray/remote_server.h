#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <string>

#include "core/settings/panel.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace vantorel::ui {

// What the page does to the panel. Empty members take the core's own procedures (MStart, MStop,
// TrayHint); the tray application passes its menu-aware versions.
struct RemoteActions {
    std::function<void()> start;
    std::function<void()> restart;
    std::function<void()> stop;
    // After a switch from the page has stopped the stack and saved the new profile name: load that
    // profile and rebuild what shows it, starting the stack again when `restart` is set.
    std::function<void(bool restart)> reloadProfile;
    std::function<std::string()> hint;
};

// The remote control page: a small HTTP server inside the panel that shows the stack's state and
// starts, restarts or stops it, or switches the profile. Requests are served on the thread that
// owns it (the user-interface thread); a command runs to its end before its answer is sent.
class RemoteServer : public QObject {
    Q_OBJECT
  public:
    RemoteServer(Panel& panel, RemoteActions actions, QObject* parent = nullptr);
    ~RemoteServer() override;

    // Opens the listener when `RemoteEnabled` is set (start-up and the settings dialog). A port
    // that cannot be bound clears `RemoteEnabled` and leaves a main log line; an empty password
    // on an address other than the loopback one keeps the server closed and says why in the log.
    bool Start();
    void Stop();
    bool IsListening() const;
    // The port actually listened on (useful when the setting asks for port 0).
    quint16 Port() const;

  private:
    void Handle(const QHttpServerRequest& request, QHttpServerResponder&& responder);

    Panel& panel_;
    RemoteActions actions_;
    QPointer<QHttpServer> server_;
    quint16 port_ = 0;
    bool authenticate_ = true;
};

}  // namespace vantorel::ui
