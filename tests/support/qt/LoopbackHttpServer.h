#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>
#include <functional>
#include <memory>

namespace tessaly::test {

// A small HTTP/1.0 server on 127.0.0.1 for tests. It serves files from a folder (or answers from
// a handler) and records every request it receives, POST bodies included. It runs on the
// caller's event loop: pump events while a browser talks to it. With Scheme::Https it speaks TLS
// with a throwaway self-signed certificate for 127.0.0.1, made with openssl when first needed: a
// browser accepts it only when told to ignore certificate errors.
class LoopbackHttpServer : public QObject {
public:
    enum class Scheme { Http, Https };
    struct Request {
        QByteArray method;
        QByteArray path;  // as sent, percent-encoding kept
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
    };
    struct Reply {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QMap<QByteArray, QByteArray> headers;
        // When above 0: the headers and the first half of the body go at once, the rest after
        // this many milliseconds (a slow server).
        int holdMs = 0;
    };
    using Handler = std::function<bool(const Request&, Reply&)>;

    // Serves the files of `root` (may be empty) on a free port.
    explicit LoopbackHttpServer(QString root = {}, Scheme scheme = Scheme::Http);
    ~LoopbackHttpServer() override;

    // False when an https server found no certificate (openssl missing) or no TLS support.
    bool listening() const { return m_server->isListening(); }
    quint16 port() const { return m_server->serverPort(); }
    // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT"
    QString origin() const;
    // A handler that answers first; returning false falls back to the files.
    void setHandler(Handler h) { m_handler = std::move(h); }
    const QList<Request>& requests() const { return m_requests; }
    // Whether requests are kept for requests() and requestsTo() (they are by default). A server
    // that answers many thousands of requests in a memory benchmark keeps none: the record would
    // grow with every one.
    void keepRequests(bool keep) { m_keepRequests = keep; }
    // The requests whose path starts with `prefix`.
    QList<Request> requestsTo(const QByteArray& prefix) const;

private:
    void onConnection();
    Reply answer(const Request& r);

    QString m_root;
    Scheme m_scheme;
    std::unique_ptr<QTcpServer> m_server;
    Handler m_handler;
    QList<Request> m_requests;
    bool m_keepRequests = true;
};

}  // namespace tessaly::test
