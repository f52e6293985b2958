/*
 * Runs the remote control page on a QHttpServer that lives on the panel's user-interface thread.
 * Start checks the settings, binds a listener and routes every request to Handle. Handle refuses,
 * in turn, a foreign Host, a locked-out or wrong login and any method but GET or HEAD. It then
 * lets DecideRemote pick a command and refuses a state-changing one sent from another site. A
 * command runs through StackControl or the profile switch and is answered with a redirect, while a
 * plain page request gets the status page. Stop releases the port, and Start calls it first, so
 * repeated starts never stack listeners.
 */
#include "ui/tray/remote_server.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

#include "core/settings/language.h"
#include "ui/tray/remote_page.h"

namespace vantorel::ui {
namespace {

using Status = QHttpServerResponder::StatusCode;

constexpr int kListenBacklog = 10;

// The answer to a HEAD request is that of the GET without its body.
void Send(QHttpServerResponder& responder, bool head, Status status, const QByteArray& body,
          const QList<std::pair<QByteArray, QByteArray>>& extraHeaders,
          const QByteArray& contentType = "text/html; charset=utf-8") {
    // Content-Length is always that of the full body, so a HEAD answer announces the size its GET
    // would send.
    responder.writeStatusLine(status);
    responder.writeHeader("Content-Type", contentType);
    responder.writeHeader("Content-Length", QByteArray::number(body.size()));
    for (const auto& [name, value] : extraHeaders)
        responder.writeHeader(name, value);
    responder.writeBody(head ? QByteArray() : body);
}

// The headers both of the page's answers carry, so a browser never shows a stale state.
QList<std::pair<QByteArray, QByteArray>> NoCacheHeaders(bool redirect) {
    QList<std::pair<QByteArray, QByteArray>> headers{
        {"Cache-Control", "\tno-store, no-cache, must-revalidate, post-check=0, pre-check=0"},
        {"Pragma", "no-cache"}};
    // Only a command's answer carries Location, which sends the browser back to the page at "/".
    if (redirect) headers.append(std::pair<QByteArray, QByteArray>("Location", "/"));
    return headers;
}

QHostAddress ListenAddress(const std::string& address) {
    if (address.empty() || address == "0.0.0.0" || address == "*") return QHostAddress::AnyIPv4;
    if (address == "localhost") return QHostAddress::LocalHost;
    return QHostAddress(QString::fromStdString(address));
}

}  // namespace

RemoteServer::RemoteServer(Panel& panel, StackControl& stack, QObject* parent)
    : QObject(parent), panel_(panel), stack_(stack) {}

RemoteServer::~RemoteServer() {
    Stop();
}

bool RemoteServer::Start() {
    // Stopping first lets a repeated Start replace a running server instead of leaving two
    // listeners.
    Stop();
    if (!panel_.RemoteEnabled || panel_.ExitRequested) return false;
    panel_.Trace("  Запуск панели управления");
    if (auto problem = OpenWithoutPasswordProblem(panel_.RemoteAddress, panel_.RemotePassword)) {
        panel_.Log(*problem);
        return false;
    }
    const QHostAddress address = ListenAddress(panel_.RemoteAddress);
    bool portOk = false;
    // A port that is not a number or is above 65535 leaves portOk false. "0" is accepted, lets the
    // system pick a port, and port_ reads it back below.
    const quint16 port = QString::fromStdString(panel_.RemotePort).toUShort(&portOk);
    auto* server = new QHttpServer(this);
    // The listener is the server's child, so deleting the server on failure frees both.
    auto* tcp = new QTcpServer(server);
    tcp->setListenBacklogSize(kListenBacklog);
    if (address.isNull() || !portOk || !tcp->listen(address, port)) {
        delete server;
        panel_.RemoteEnabled = false;
        panel_.Log("  " + panel_.Var("sv29"));
        return false;
    }
    server->bind(tcp);
    // No routes are registered, so every request falls to this handler.
    server->setMissingHandler(
        [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
            Handle(request, std::move(responder));
        });
    server_ = server;
    port_ = tcp->serverPort();
    // With an empty password, which is only allowed on loopback, requests skip both the login and
    // the lockout.
    authenticate_ = !panel_.RemotePassword.empty();
    return true;
}

void RemoteServer::Stop() {
    // A request being answered may still be on the stack (a start pumps events): the server goes
    // once control is back in the event loop. Its port is given up at once, so a Start that
    // follows (a save with a changed setting) can listen on it again.
    if (server_) {
        for (QTcpServer* listener : server_->findChildren<QTcpServer*>())
            listener->close();
        server_->deleteLater();
    }
    // Cleared here rather than left to the QPointer, so IsListening turns false at once even
    // though the server lives on until the event loop deletes it.
    server_ = nullptr;
    port_ = 0;
}

bool RemoteServer::IsListening() const {
    return server_ != nullptr;
}

quint16 RemoteServer::Port() const {
    return port_;
}

void RemoteServer::Handle(const QHttpServerRequest& request, QHttpServerResponder&& responder) {
    const bool head = request.method() == QHttpServerRequest::Method::Head;
    // The Host check comes before the login, so a rebound name never even gets a login prompt.
    if (!IsOwnHost(request.value("Host").toStdString(), port_, panel_.RemoteHostNames)) {
        Send(responder, head, Status::MisdirectedRequest,
             "This page answers only under its own address.\n", {}, "text/plain; charset=utf-8");
        return;
    }
    if (authenticate_) {
        const QString client = request.remoteAddress().toString();
        const std::uint64_t now = panel_.Os.TickCount();
        // A locked-out client is refused before its credentials are looked at. Retry-After rounds
        // the remaining wait up to whole seconds: with 1500 left, 1500/1000+1 gives 2.
        if (auto it = failures_.find(client); it != failures_.end() && now < it->second.waitUntil) {
            Send(responder, head, Status::TooManyRequests,
                 "Too many wrong passwords: try again later.\n",
                 {{"Retry-After", QByteArray::number((it->second.waitUntil - now) / 1000 + 1)}},
                 "text/plain; charset=utf-8");
            return;
        }
        if (!CheckBasicAuth(request.value("Authorization").toStdString(), panel_.RemoteLogin,
                            panel_.RemotePassword)) {
            // A request without credentials is a browser asking for the login: no failure.
            if (!request.value("Authorization").isEmpty()) {
                Failures& failed = failures_[client];
                // The count stops at 7, so the wait doubles from 500 << 1 = 1000 after the first
                // failure up to 500 << 7 = 64000 from the seventh on.
                failed.count = std::min(failed.count + 1, 7);
                failed.waitUntil = now + (500ULL << failed.count);
            }
            Send(responder, head, Status::Unauthorized,
                 "<html><body>401 Unauthorized</body></html>",
                 {{"WWW-Authenticate", QByteArray("Basic realm=\"") + kRemoteRealm + "\""}});
            return;
        }
        // A correct login clears the client's record, so its next failure starts again at the
        // shortest wait.
        failures_.erase(client);
    }
    // The method is checked only after the login, so a client without credentials sees a 401
    // whatever method it uses.
    if (request.method() != QHttpServerRequest::Method::Get && !head) {
        Send(responder, head, Status::MethodNotAllowed,
             "Only GET and HEAD requests are served here.\n", {{"Allow", "GET, HEAD"}},
             "text/plain; charset=utf-8");
        return;
    }

    // A HEAD request changes nothing: it gets the page's headers whatever its path.
    const std::vector<RemoteProfile> profiles = ListRemoteProfiles(panel_);
    const RemoteDecision decision =
        head ? RemoteDecision{}
             : DecideRemote(request.url().path().toStdString(), panel_.PanelState, profiles);
    if (ChangesState(decision.command) &&
        IsCrossSite(
            {request.value("Host").toStdString(), request.value("Sec-Fetch-Site").toStdString(),
             request.value("Origin").toStdString(), request.value("Referer").toStdString()})) {
        Send(responder, head, Status::Forbidden,
             "This command was sent by another web site and was refused. Use the buttons of the "
             "remote control page itself.\n",
             {}, "text/plain; charset=utf-8");
        return;
    }

    // A command pumps events while it waits: the browser may give up and its connection go.
    const QPointer<QTcpSocket> socket = responder.socket();
    switch (decision.command) {
        case RemoteCommand::Start:
        case RemoteCommand::Restart:  // the start stops a running stack first
            stack_.Start();
            break;
        case RemoteCommand::Stop:
            stack_.Stop();
            break;
        case RemoteCommand::SwitchProfile:
            SwitchProfile(panel_, stack_, decision.profile, SwitchFrom::RemotePage);
            break;
        case RemoteCommand::Page:
            Send(responder, head, Status::Ok,
                 QByteArray::fromStdString(StatusPage(panel_, TrayHint(panel_), profiles)),
                 NoCacheHeaders(false));
            return;
    }
    // The command may take long enough for the browser to drop the connection, and then there is
    // nobody to answer.
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    // The redirect to "/" leaves the browser on the page itself, so reloading it shows the page
    // instead of repeating the command.
    Send(responder, head, Status::Ok, QByteArray::fromStdString(RedirectBody()),
         NoCacheHeaders(true));
}

}  // namespace vantorel::ui
