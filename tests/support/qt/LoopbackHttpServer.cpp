#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>

namespace tessaly::test {
namespace {

struct Certificate {
    QSslCertificate certificate;
    QSslKey key;
};

// One throwaway certificate per test program, valid for 127.0.0.1 for two days.
const Certificate& throwawayCertificate() {
    // Built once, on the first call, by running openssl. If openssl fails or times out, the empty
    // Certificate is kept for the rest of the program, so every later https server also stays
    // closed.
    static const Certificate made = [] {
        Certificate c;
        QTemporaryDir dir;
        QProcess openssl;
        openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                  "-keyout", dir.filePath("key.pem"), "-out", dir.filePath("cert.pem"), "-days", "2",
                                  "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
        if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0) return c;
        QFile cert(dir.filePath("cert.pem")), key(dir.filePath("key.pem"));
        if (cert.open(QIODevice::ReadOnly)) c.certificate = QSslCertificate(cert.readAll(), QSsl::Pem);
        // The key is read as EC PEM, matching the -newkey ec option given to openssl above.
        if (key.open(QIODevice::ReadOnly)) c.key = QSslKey(key.readAll(), QSsl::Ec, QSsl::Pem);
        return c;
    }();
    return made;
}

// Each accepted connection becomes a TLS socket that starts its handshake at once.
class TlsServer : public QTcpServer {
protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        // When the descriptor cannot be adopted, the connection is dropped without ever being
        // queued.
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(throwawayCertificate().certificate);
        socket->setPrivateKey(throwawayCertificate().key);
        // The handshake starts before the socket is queued, so the readyRead data seen in
        // onConnection is already decrypted.
        socket->startServerEncryption();
        addPendingConnection(socket);
    }
};

}  // namespace

LoopbackHttpServer::LoopbackHttpServer(QString root, Scheme scheme) : m_root(std::move(root)), m_scheme(scheme) {
    if (scheme == Scheme::Https) {
        m_server = std::make_unique<TlsServer>();
        // Returning before listen leaves the server closed, which listening() reports; no
        // newConnection handler is attached either.
        if (!QSslSocket::supportsSsl() || throwawayCertificate().key.isNull()) return;
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    m_server->listen(QHostAddress::LocalHost, 0);
    connect(m_server.get(), &QTcpServer::newConnection, this, [this] { onConnection(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { m_server->close(); }

QString LoopbackHttpServer::origin() const {
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_scheme == Scheme::Https ? "https" : "http").arg(port());
}

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QByteArray& prefix) const {
    QList<Request> out;
    for (const auto& r : m_requests)
        if (r.path.startsWith(prefix)) out << r;
    return out;
}

void LoopbackHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        // Each socket gets its own buffer, shared through the lambda's capture, because readyRead
        // may deliver a request in several pieces.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            Request r;
            // Lines are split on '\n' and then trimmed, which drops the CR. For example, "GET
            // /a.png?x=1 HTTP/1.1" gives the method GET and the path "/a.png?x=1".
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                // A colon at position 0, or no colon at all, skips the line. Names are
                // lower-cased, and a repeated header keeps its last value.
                if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            // A missing Content-Length counts as 0. If the headers end at 100 with a length of 20,
            // the request is complete at 124 bytes.
            const int length = r.headers.value("content-length", "0").toInt();
            if (buffer->size() < headerEnd + 4 + length) return;  // wait for the whole body
            r.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            if (m_keepRequests) m_requests << r;
            const Reply reply = answer(r);
            // The reason phrase is always "X"; Content-Length and Connection: close tell the
            // client where the body ends.
            QByteArray out = "HTTP/1.0 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " +
                             reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                             "\r\nConnection: close\r\n";
            for (auto it = reply.headers.begin(); it != reply.headers.end(); ++it)
                out += it.key() + ": " + it.value() + "\r\n";
            if (reply.holdMs > 0) {
                // An 11-byte body sends 5 bytes now and 6 later. The timer is parented to the
                // socket, so it never fires once the socket has been deleted.
                const qsizetype half = reply.body.size() / 2;
                socket->write(out + "\r\n" + reply.body.left(half));
                QTimer::singleShot(reply.holdMs, socket, [socket, rest = reply.body.mid(half)] {
                    socket->write(rest);
                    socket->disconnectFromHost();
                });
                return;
            }
            out += "\r\n" + reply.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
    }
}

LoopbackHttpServer::Reply LoopbackHttpServer::answer(const Request& r) {
    Reply reply;
    // A handler that returns true has its reply sent as it stands, with defaults in any field it
    // left unset.
    if (m_handler && m_handler(r, reply)) return reply;
    // The query is dropped before percent-decoding, so "/a%20b.png?x=1" looks up "a b.png" under
    // the root.
    QString path = QUrl::fromPercentEncoding(r.path.split('?').value(0));
    // Any path containing ".." gets a 404. mid(1) drops the leading slash, so the path is resolved
    // inside m_root.
    if (!m_root.isEmpty() && !path.contains("..")) {
        QFile file(QDir(m_root).filePath(path.mid(1)));
        if (QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
            reply.body = file.readAll();
            reply.contentType = QMimeDatabase().mimeTypeForFile(file.fileName()).name().toUtf8();
            return reply;
        }
    }
    // The 404 keeps the default text/html content type from Reply.
    reply.status = 404;
    reply.body = "not found";
    return reply;
}

}  // namespace tessaly::test
