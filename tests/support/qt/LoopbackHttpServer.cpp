#include "LoopbackHttpServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace tessaly::test {

LoopbackHttpServer::LoopbackHttpServer(QString root) : m_root(std::move(root)) {
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] { onConnection(); });
}

LoopbackHttpServer::~LoopbackHttpServer() { m_server.close(); }

QString LoopbackHttpServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }

QList<LoopbackHttpServer::Request> LoopbackHttpServer::requestsTo(const QByteArray& prefix) const {
    QList<Request> out;
    for (const auto& r : m_requests)
        if (r.path.startsWith(prefix)) out << r;
    return out;
}

void LoopbackHttpServer::onConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            buffer->append(socket->readAll());
            const int headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0) return;
            Request r;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            r.method = first.value(0);
            r.path = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int colon = lines[i].indexOf(':');
                if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            const int length = r.headers.value("content-length", "0").toInt();
            if (buffer->size() < headerEnd + 4 + length) return;  // wait for the whole body
            r.body = buffer->mid(headerEnd + 4, length);
            buffer->clear();
            m_requests << r;
            const Reply reply = answer(r);
            QByteArray out = "HTTP/1.0 " + QByteArray::number(reply.status) + " X\r\nContent-Type: " +
                             reply.contentType + "\r\nContent-Length: " + QByteArray::number(reply.body.size()) +
                             "\r\nConnection: close\r\n";
            for (auto it = reply.headers.begin(); it != reply.headers.end(); ++it)
                out += it.key() + ": " + it.value() + "\r\n";
            out += "\r\n" + reply.body;
            socket->write(out);
            socket->disconnectFromHost();
        });
    }
}

LoopbackHttpServer::Reply LoopbackHttpServer::answer(const Request& r) {
    Reply reply;
    if (m_handler && m_handler(r, reply)) return reply;
    QString path = QUrl::fromPercentEncoding(r.path.split('?').value(0));
    if (!m_root.isEmpty() && !path.contains("..")) {
        QFile file(QDir(m_root).filePath(path.mid(1)));
        if (QFileInfo(file).isFile() && file.open(QIODevice::ReadOnly)) {
            reply.body = file.readAll();
            reply.contentType = QMimeDatabase().mimeTypeForFile(file.fileName()).name().toUtf8();
            return reply;
        }
    }
    reply.status = 404;
    reply.body = "not found";
    return reply;
}

}  // namespace tessaly::test
