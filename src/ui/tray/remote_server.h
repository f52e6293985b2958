#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <map>
#include <string>

#include "core/settings/panel.h"
#include "core/settings/profiles.h"

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace vantorel::ui {

// The remote control page: a small HTTP server inside the panel that shows the stack's state and
// starts, restarts or stops it, or switches the profile. Requests are served on the thread that
// owns it (the user-interface thread); a command runs to its end before its answer is sent.
class RemoteServer : public QObject {
    Q_OBJECT
  public:
    // `stack` starts and stops the stack for the page's commands and its profile switch.
    RemoteServer(Panel& panel, StackControl& stack, QObject* parent = nullptr);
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
    StackControl& stack_;
    QPointer<QHttpServer> server_;
    quint16 port_ = 0;
    bool authenticate_ = true;
    // Failed logins per client address: after each, the client waits twice as long as after
    // the one before (up to a minute) before a password of its is looked at again.
    struct Failures {
        int count = 0;
        std::uint64_t waitUntil = 0;  // the platform's tick count
    };
    std::map<QString, Failures> failures_;
};

}  // namespace vantorel::ui
