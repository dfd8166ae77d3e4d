#include "site/BuiltInSiteServer.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <algorithm>
#include <array>
#include <iostream>
#include <limits>

#include "desktop/QtText.h"

namespace tessaly {
namespace {

// Headers of a request may take this much beside the body before the request counts as too large.
constexpr qint64 kHeaderAllowance = 64 * 1024;

std::string newToken() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex().toStdString();
}

void writeResponse(QTcpSocket* socket, const site::SiteResponse& r, bool withBody) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " " + toQByteArray(r.reason) + "\r\n";
    head += "Content-Type: " + toQByteArray(r.contentType) + "\r\n";
    for (const auto& [name, value] : r.headers) head += toQByteArray(name) + ": " + toQByteArray(value) + "\r\n";
    head += "Content-Length: " + QByteArray::number(qsizetype(r.body.size())) + "\r\n\r\n";
    socket->write(head);
    if (withBody) socket->write(toQByteArray(r.body));
}

// Watches the bytes of one connection before the HTTP server reads them, and answers 413 as soon
// as a request's headers announce, or its bytes reach, more than the site reads. The server
// itself (Qt 6.4) would keep a whole body in memory however large it is.
class RequestSizeGuard : public QObject {
public:
    explicit RequestSizeGuard(QTcpSocket* socket) : QObject(socket), m_socket(socket) {
        connect(socket, &QTcpSocket::readyRead, this, &RequestSizeGuard::look);
        socket->setProperty(kProperty, QVariant::fromValue<QObject*>(this));
    }
    static RequestSizeGuard* of(QTcpSocket* socket) {
        return static_cast<RequestSizeGuard*>(socket->property(kProperty).value<QObject*>());
    }
    // A request was answered: the next one starts.
    void reset() {
        m_received = 0;
        m_head.clear();
        m_headDone = false;
    }

private:
    void look() {
        if (m_refused) return;
        const qint64 fresh = m_socket->bytesAvailable();
        m_received += fresh;
        if (!m_headDone) {
            m_head += m_socket->peek(std::min<qint64>(fresh, kHeaderAllowance));
            const qsizetype end = m_head.indexOf("\r\n\r\n");
            if (end >= 0) {
                m_headDone = true;
                if (announcedLength(m_head.left(end)) > qint64(site::kMaxRequestBody)) return refuse();
            } else if (m_head.size() >= kHeaderAllowance) {
                return refuse();
            }
        }
        if (m_received > qint64(site::kMaxRequestBody) + kHeaderAllowance) refuse();
    }

    static qint64 announcedLength(const QByteArray& head) {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0) {
                bool ok = false;
                const qint64 n = line.mid(colon + 1).trimmed().toLongLong(&ok);
                return ok ? n : std::numeric_limits<qint64>::max();
            }
        }
        return 0;
    }

    // The server no longer hears this connection: the answer goes out, what the client still sends
    // is read and dropped (closing on unread data would reset the connection before the client
    // reads the answer), and the connection closes after a short while.
    void refuse() {
        m_refused = true;
        QObject::disconnect(m_socket, &QTcpSocket::readyRead, nullptr, nullptr);
        site::SiteResponse r = site::BuiltInSite::tooLarge();
        r.headers.emplace_back("Connection", "close");
        writeResponse(m_socket, r, true);
        QTcpSocket* socket = m_socket;
        connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
        socket->skip(socket->bytesAvailable());
        QTimer::singleShot(2000, socket, [socket] { socket->disconnectFromHost(); });
    }

    static constexpr const char* kProperty = "tessalySizeGuard";
    QTcpSocket* m_socket;
    qint64 m_received = 0;
    QByteArray m_head;
    bool m_headDone = false;
    bool m_refused = false;
};

// Gives every new connection its size guard before the HTTP server connects its own reader, so
// the guard sees each chunk first.
class GuardedTcpServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        new RequestSizeGuard(socket);
        addPendingConnection(socket);
    }
};

class SiteHttpServer : public QAbstractHttpServer {
public:
    explicit SiteHttpServer(const site::BuiltInSite& site) : m_site(site) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        if (auto* guard = RequestSizeGuard::of(socket)) guard->reset();
        const bool head = request.method() == QHttpServerRequest::Method::Head;
        site::SiteResponse response;
        if (!request.remoteAddress().isLoopback()) {
            response.status = 403;
            response.reason = "Forbidden";
        } else {
            site::SiteRequest r;
            r.method = methodName(request.method());
            r.path = request.url().path(QUrl::FullyEncoded).toStdString();
            r.query = request.url().query(QUrl::FullyEncoded).toStdString();
            r.contentType = request.value("Content-Type").toStdString();
            r.body = request.body().toStdString();
            response = m_site.answer(r);
        }
        writeResponse(socket, response, !head);
        return true;
    }

    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override {
        writeResponse(socket, site::SiteResponse{404, "Not Found", "text/plain; charset=utf-8", {}, "Not found\n"}, true);
    }

private:
    static std::string methodName(QHttpServerRequest::Method m) {
        using M = QHttpServerRequest::Method;
        switch (m) {
            case M::Get: return "GET";
            case M::Head: return "HEAD";
            case M::Post: return "POST";
            case M::Put: return "PUT";
            case M::Delete: return "DELETE";
            case M::Options: return "OPTIONS";
            case M::Patch: return "PATCH";
            case M::Connect: return "CONNECT";
            case M::Trace: return "TRACE";
            default: return "UNKNOWN";
        }
    }

    const site::BuiltInSite& m_site;
};

}  // namespace

BuiltInSiteServer::BuiltInSiteServer(site::BuiltInSite site) : m_site(std::move(site)) {}

BuiltInSiteServer::~BuiltInSiteServer() = default;

std::unique_ptr<BuiltInSiteServer> BuiltInSiteServer::start(site::BuiltInSite::FactsSource facts,
                                                            const QString& siteFolder, QString* error) {
    auto files = [siteFolder](const std::string& name) -> std::optional<std::string> {
        QFile file(siteFolder + "/" + QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll().toStdString();
    };
    std::unique_ptr<BuiltInSiteServer> server(
        new BuiltInSiteServer(site::BuiltInSite(newToken(), std::move(facts), std::move(files))));
    auto tcp = std::make_unique<GuardedTcpServer>();
    if (!tcp->listen(QHostAddress::LocalHost, 0)) {
        if (error) *error = "Tessaly's built-in site could not start: " + tcp->errorString();
        return nullptr;
    }
    server->m_http = std::make_unique<SiteHttpServer>(server->m_site);
    server->m_http->bind(tcp.release());
    return server;
}

QHostAddress BuiltInSiteServer::address() const {
    const auto servers = m_http->servers();
    return servers.isEmpty() ? QHostAddress() : servers.first()->serverAddress();
}

quint16 BuiltInSiteServer::port() const {
    const auto servers = m_http->servers();
    return servers.isEmpty() ? 0 : servers.first()->serverPort();
}

QString BuiltInSiteServer::root() const {
    return "http://127.0.0.1:" + QString::number(port()) + "/" + QString::fromStdString(m_site.token());
}

QString shippedSiteRoot(const QString& siteFolder) { return QUrl::fromLocalFile(siteFolder).toString(); }

}  // namespace tessaly
