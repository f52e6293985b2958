#pragma once

#include <QBuffer>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QTcpServer>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vantorel::test {

// A 32 px dark cyan picture in `format` ("PNG", "ICO", ...), as a test site serves its icon.
inline QByteArray Picture(const char* format) {
    QImage image(32, 32, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A web server on 127.0.0.1 for tests of the panel's own HTTP clients: each path answers as the
// test says, everything else gets 404. It runs on the test's thread, so a test keeps the event
// loop turning while it waits.
class LocalHttpServer {
  public:
    using Handler = std::function<void(const QHttpServerRequest&, QHttpServerResponder&)>;

    LocalHttpServer() {
        auto* tcp = new QTcpServer(&server_);
        tcp->listen(QHostAddress::LocalHost, 0);
        port_ = tcp->serverPort();
        server_.bind(tcp);
        server_.setMissingHandler(
            [this](const QHttpServerRequest& request, QHttpServerResponder&& responder) {
                const QString path = request.url().path();
                asked.push_back(path);
                lastRequest = request.url();
                auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
                auto it = handlers_.find(path);
                if (it == handlers_.end()) {
                    held->write(QByteArray("not here"), "text/plain",
                                QHttpServerResponder::StatusCode::NotFound);
                    return;
                }
                answered_ = true;
                it->second(request, *held);
                // A handler that did not answer leaves the client waiting until the server goes.
                if (!answered_) held_.push_back(held);
            });
    }

    // Serves `body` with the status at `path`.
    void Serve(const QString& path, const QByteArray& body, const QByteArray& type = "text/html",
               QHttpServerResponder::StatusCode status = QHttpServerResponder::StatusCode::Ok) {
        handlers_[path] = [this, body, type, status](const QHttpServerRequest&,
                                                     QHttpServerResponder& responder) {
            responder.write(body, type, status);
        };
    }
    void Redirect(const QString& path, const QString& to) {
        handlers_[path] = [to](const QHttpServerRequest&, QHttpServerResponder& responder) {
            responder.write({{"Location", to.toUtf8()}}, QHttpServerResponder::StatusCode::Found);
        };
    }
    // Never answers: the client sees a server that accepted the connection and went silent.
    // `asked` runs when the request arrives.
    void Hang(const QString& path, std::function<void()> asked = {}) {
        handlers_[path] = [this, asked](const QHttpServerRequest&, QHttpServerResponder&) {
            if (asked) asked();
            answered_ = false;
        };
    }
    void On(const QString& path, Handler handler) { handlers_[path] = std::move(handler); }

    QString Url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

    std::vector<QString> asked;
    QUrl lastRequest;

  private:
    QHttpServer server_;
    quint16 port_ = 0;
    std::map<QString, Handler> handlers_;
    std::vector<std::shared_ptr<QHttpServerResponder>> held_;
    bool answered_ = true;
};

}  // namespace vantorel::test
