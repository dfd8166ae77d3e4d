#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <cstddef>
#include <memory>

#include "site/BuiltInSite.h"

namespace tessaly {

class SiteConnections;

// The built-in site on a small HTTP/1.1 server of its own, on 127.0.0.1 only, at a port the
// system picks and under a random token. It answers on the caller's event loop and costs nothing
// while no request comes; it stops when the object goes.
//
// Any program of any account on this computer can connect to the port, so the server holds
// itself to limits no flood can move: at most kMaxConnections open (a new one closes the one idle
// longest), an idle connection closed after kIdleTimeoutMs, a request that does not arrive whole
// within kRequestTimeoutMs dropped, requests framed strictly (HttpRequestReader), and, when the
// process runs out of descriptors, accepting paused for a moment instead of retried at once.
class BuiltInSiteServer : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxConnections = 128;
    static constexpr int kIdleTimeoutMs = 5000;
    static constexpr int kRequestTimeoutMs = 10000;

    // Starts the server. `siteFolder` holds the shipped files of the site (Tessaly.html, site.css).
    // Nothing, with the reason in `error`, when no port can be opened.
    static std::unique_ptr<BuiltInSiteServer> start(site::BuiltInSite::FactsSource facts, const QString& siteFolder,
                                                    QString* error = nullptr);
    ~BuiltInSiteServer() override;

    // "http://127.0.0.1:PORT/TOKEN": the site root for MakerSiteRoot.
    QString root() const;
    QHostAddress address() const;
    quint16 port() const;
    const std::string& token() const;
    // The site it serves, to add pages to.
    site::BuiltInSite& site();

    // The address to hand another program (the desktop's opener, a browser) for `address`: for an
    // address under root(), a one-use ticket address that leads to the same page without the
    // token; any other address as it is.
    std::string addressForOtherPrograms(const std::string& address);

    // How many connections are open now.
    std::size_t connectionCount() const;

private:
    BuiltInSiteServer();

    std::unique_ptr<SiteConnections> m_connections;
};

// The file address of the shipped copy of the site's static pages in `siteFolder`
// ("file:///usr/share/tessaly/site"), for when no server runs to answer.
QString shippedSiteRoot(const QString& siteFolder);

}  // namespace tessaly
