#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

#include "site/BuiltInSite.h"

class QAbstractHttpServer;

namespace tessaly {

// The built-in site on a real HTTP server (Qt HTTP Server), on 127.0.0.1 only, at a port the
// system picks and under a random token. It answers on the caller's event loop and costs nothing
// while no request comes; it stops when the object goes.
class BuiltInSiteServer : public QObject {
    Q_OBJECT
public:
    // Starts the server. `siteFolder` holds the shipped files of the site (Tessaly.html, site.css).
    // Nothing, with the reason in `error`, when no port can be opened.
    static std::unique_ptr<BuiltInSiteServer> start(site::BuiltInSite::FactsSource facts, const QString& siteFolder,
                                                    QString* error = nullptr);
    ~BuiltInSiteServer() override;

    // "http://127.0.0.1:PORT/TOKEN": the site root for MakerSiteRoot.
    QString root() const;
    QHostAddress address() const;
    quint16 port() const;
    const std::string& token() const { return m_site.token(); }
    // The site it serves, to add pages to.
    site::BuiltInSite& site() { return m_site; }

private:
    BuiltInSiteServer(site::BuiltInSite site);

    site::BuiltInSite m_site;
    std::unique_ptr<QAbstractHttpServer> m_http;
};

// The file address of the shipped copy of the site's static pages in `siteFolder`
// ("file:///usr/share/tessaly/site"), for when no server runs to answer.
QString shippedSiteRoot(const QString& siteFolder);

}  // namespace tessaly
