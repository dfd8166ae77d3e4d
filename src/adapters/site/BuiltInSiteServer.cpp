#include "site/BuiltInSiteServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <array>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

#include "desktop/QtText.h"
#include "site/HttpFraming.h"

namespace tessaly {
namespace {

// After its last answer a connection is kept this long for the client to read it and go.
constexpr int kLingerMs = 2000;
// How often open connections are checked against their time limits (only while there are any).
constexpr int kSweepMs = 500;
// How long accepting rests when the process has no descriptor left.
constexpr int kAcceptRestMs = 250;
// What Qt may hold of a connection's unread bytes; the reader refuses a request long before.
constexpr qint64 kReadBufferBytes = 256 * 1024;

std::string randomHex() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char*>(words.data()), sizeof(words)).toHex().toStdString();
}

QByteArray responseBytes(const site::SiteResponse& r, bool withBody, bool close) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + " " + toQByteArray(r.reason) + "\r\n";
    head += "Content-Type: " + toQByteArray(r.contentType) + "\r\n";
    for (const auto& [name, value] : r.headers) head += toQByteArray(name) + ": " + toQByteArray(value) + "\r\n";
    head += "Content-Length: " + QByteArray::number(qsizetype(r.body.size())) + "\r\n";
    if (close) head += "Connection: close\r\n";
    head += "\r\n";
    if (withBody) head += toQByteArray(r.body);
    return head;
}

// Accepted connections wait in the listener's short queue until the event loop hands them over,
// so a burst is taken in batches, and the connections already taken are read in between.
constexpr int kAcceptBatch = 32;

class SiteListener : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            ::close(static_cast<int>(descriptor));
            delete socket;
            return;
        }
        addPendingConnection(socket);
    }
};

}  // namespace

// The open connections of the site and their limits.
class SiteConnections : public QObject {
public:
    explicit SiteConnections(site::BuiltInSite site) : m_site(std::move(site)) {
        m_clock.start();
        m_listener.setMaxPendingConnections(kAcceptBatch);
        connect(&m_listener, &QTcpServer::newConnection, this, &SiteConnections::takePending, Qt::QueuedConnection);
        connect(&m_listener, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) { rest(); });
        m_sweep.setInterval(kSweepMs);
        connect(&m_sweep, &QTimer::timeout, this, &SiteConnections::sweep);
    }
    ~SiteConnections() override {
        for (auto& c : m_open) {
            c->socket->disconnect(this);
            c->socket->abort();
        }
    }

    site::BuiltInSite m_site;
    SiteListener m_listener;

    std::size_t count() const { return m_open.size(); }

private:
    struct Connection {
        QTcpSocket* socket = nullptr;
        site::HttpRequestReader reader{site::kMaxRequestBody};
        qint64 lastActivity = 0;    // ms on m_clock
        qint64 requestStarted = -1;  // when the first byte of the request under way came
        qint64 closingSince = -1;   // when the last answer was written
    };

    qint64 now() const { return m_clock.elapsed(); }

    void takePending() {
        while (QTcpSocket* socket = m_listener.nextPendingConnection()) adopt(socket);
    }

    void adopt(QTcpSocket* socket) {
        if (m_open.size() >= std::size_t(BuiltInSiteServer::kMaxConnections)) evictOne();
        socket->setParent(this);
        socket->setReadBufferSize(kReadBufferBytes);
        auto c = std::make_unique<Connection>();
        c->socket = socket;
        c->lastActivity = now();
        // A client that sent its request with the connection is not idle, though not read yet.
        char first = 0;
        if (::recv(static_cast<int>(socket->socketDescriptor()), &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1)
            c->requestStarted = c->lastActivity;
        Connection* raw = c.get();
        m_open.push_back(std::move(c));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { read(raw); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, raw] { written(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, raw] { drop(raw, false); });
        if (!m_sweep.isActive()) m_sweep.start();
    }

    // Out of descriptors: some go back by closing the connections idle longest, and accepting
    // rests for a moment (the waiting clients stay queued by the system) instead of failing again
    // at once.
    void rest() {
        for (std::size_t i = 0, n = std::max<std::size_t>(1, m_open.size() / 4); i < n && !m_open.empty(); ++i)
            evictOne();
        QTimer::singleShot(kAcceptRestMs, this, [this] { m_listener.resumeAccepting(); });
    }

    static bool idle(const Connection& c) { return c.requestStarted < 0 || c.closingSince >= 0; }

    // The connection idle longest goes; when none is idle, the one whose request began first.
    void evictOne() {
        Connection* victim = nullptr;
        for (auto& c : m_open) {
            const bool cIdle = idle(*c);
            const bool victimIdle = victim && idle(*victim);
            if (!victim || (cIdle && !victimIdle) || (cIdle == victimIdle && c->lastActivity < victim->lastActivity))
                victim = c.get();
        }
        if (victim) drop(victim, true);
    }

    void read(Connection* c) {
        QTcpSocket* socket = c->socket;
        if (c->closingSince >= 0) {
            socket->skip(socket->bytesAvailable());
            return;
        }
        const QByteArray data = socket->readAll();
        if (data.isEmpty()) return;
        c->lastActivity = now();
        if (c->requestStarted < 0) c->requestStarted = c->lastActivity;
        auto state = c->reader.feed(std::string_view(data.constData(), std::size_t(data.size())));
        if (c->reader.takeContinue()) socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        while (state == site::HttpRequestReader::State::Complete) {
            const site::HttpRequest request = c->reader.take();
            c->requestStarted = c->reader.started() ? now() : -1;
            if (!answer(c, request)) return;
            state = c->reader.state();
        }
        if (state == site::HttpRequestReader::State::Refused) {
            const site::SiteResponse r = site::BuiltInSite::refused(c->reader.refusedStatus(), c->reader.refusedReason(),
                                                                    c->reader.refusedText());
            socket->write(responseBytes(r, true, true));
            finish(c);
        }
    }

    // Answers one request; false when the connection ends with it.
    bool answer(Connection* c, const site::HttpRequest& request) {
        site::SiteResponse response;
        if (!c->socket->peerAddress().isLoopback()) {
            response.status = 403;
            response.reason = "Forbidden";
        } else {
            site::SiteRequest r;
            r.method = request.method;
            // Read as browsers write addresses: a stray "%" stands for itself, as "%25".
            const QUrl url = QUrl::fromEncoded("http://site" + QByteArray::fromStdString(request.target),
                                               QUrl::TolerantMode);
            r.path = url.path(QUrl::FullyEncoded).toStdString();
            r.query = url.query(QUrl::FullyEncoded).toStdString();
            r.contentType = request.header("content-type");
            r.body = request.body;
            r.host = request.header("host");
            r.origin = request.header("origin");
            for (const auto& [name, value] : request.headers)
                if (name == "cookie") r.cookie += (r.cookie.empty() ? "" : "; ") + value;
            response = m_site.answer(r);
        }
        c->socket->write(responseBytes(response, request.method != "HEAD", !request.keepAlive));
        if (request.keepAlive) return true;
        finish(c);
        return false;
    }

    // The last answer is written: once it is sent, the server's side of the connection is shut,
    // so the client reads to its end; what the client still sends is read and dropped (closing on
    // unread data would reset the connection before the client reads the answer).
    void finish(Connection* c) {
        c->closingSince = now();
        written(c);
    }

    void written(Connection* c) {
        if (c->closingSince < 0 || c->socket->bytesToWrite() > 0) return;
        ::shutdown(static_cast<int>(c->socket->socketDescriptor()), SHUT_WR);
    }

    void drop(Connection* c, bool reset) {
        const auto it = std::find_if(m_open.begin(), m_open.end(), [c](const auto& p) { return p.get() == c; });
        if (it == m_open.end()) return;
        std::unique_ptr<Connection> gone = std::move(*it);
        m_open.erase(it);
        QTcpSocket* socket = gone->socket;
        socket->disconnect(this);
        if (reset)
            socket->abort();
        else
            socket->close();
        socket->deleteLater();
        if (m_open.empty()) m_sweep.stop();
    }

    void sweep() {
        const qint64 t = now();
        std::vector<Connection*> late;
        for (auto& c : m_open) {
            if (c->closingSince >= 0       ? t - c->closingSince > kLingerMs
                : c->requestStarted >= 0 ? t - c->requestStarted > BuiltInSiteServer::kRequestTimeoutMs
                                         : t - c->lastActivity > BuiltInSiteServer::kIdleTimeoutMs)
                late.push_back(c.get());
        }
        for (Connection* c : late) drop(c, true);
    }

    std::vector<std::unique_ptr<Connection>> m_open;
    QTimer m_sweep;
    QElapsedTimer m_clock;
};

BuiltInSiteServer::BuiltInSiteServer() = default;

BuiltInSiteServer::~BuiltInSiteServer() = default;

std::unique_ptr<BuiltInSiteServer> BuiltInSiteServer::start(site::BuiltInSite::FactsSource facts,
                                                            const QString& siteFolder, QString* error) {
    auto files = [siteFolder](const std::string& name) -> std::optional<std::string> {
        QFile file(siteFolder + "/" + QString::fromStdString(name));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll().toStdString();
    };
    std::unique_ptr<BuiltInSiteServer> server(new BuiltInSiteServer());
    server->m_connections = std::make_unique<SiteConnections>(
        site::BuiltInSite(randomHex(), std::move(facts), std::move(files)));
    SiteListener& listener = server->m_connections->m_listener;
    // Connections wait in the system's queue until they are accepted; a long queue keeps a burst
    // of them (a browser opening its connections, a flood) from being held back by retries.
    listener.setListenBacklogSize(1024);
    if (!listener.listen(QHostAddress::LocalHost, 0)) {
        if (error) *error = "Tessaly's built-in site could not start: " + listener.errorString();
        return nullptr;
    }
    server->m_connections->m_site.serveOn(listener.serverPort(), randomHex());
    return server;
}

const std::string& BuiltInSiteServer::token() const { return m_connections->m_site.token(); }

site::BuiltInSite& BuiltInSiteServer::site() { return m_connections->m_site; }

QHostAddress BuiltInSiteServer::address() const { return m_connections->m_listener.serverAddress(); }

quint16 BuiltInSiteServer::port() const { return m_connections->m_listener.serverPort(); }

std::size_t BuiltInSiteServer::connectionCount() const { return m_connections->count(); }

QString BuiltInSiteServer::root() const {
    return "http://127.0.0.1:" + QString::number(port()) + "/" + QString::fromStdString(token());
}

std::string BuiltInSiteServer::addressForOtherPrograms(const std::string& address) {
    const std::string root = this->root().toStdString();
    if (address.compare(0, root.size(), root) != 0 || address.size() == root.size() || address[root.size()] != '/')
        return address;
    const std::string ticketPath = m_connections->m_site.issueTicket(address.substr(root.size()), randomHex());
    return "http://127.0.0.1:" + std::to_string(port()) + ticketPath;
}

QString shippedSiteRoot(const QString& siteFolder) { return QUrl::fromLocalFile(siteFolder).toString(); }

}  // namespace tessaly
