#pragma once

#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QObject>
#include <QString>
#include <map>

class QWebEngineProfile;

namespace tessaly {

// The file sizes of images that a page's resource timing cannot give: pictures from another site
// that sends no Timing-Allow-Origin. The embedded browser has no other source for them, so the
// server is asked once more, with the cookies of the browser's profile, and the size is the
// Content-Length of its answer, or the bytes counted when it sends none (after any content
// encoding is undone, as the timing's decoded size is). Sizes found are kept for the probe's life.
class ImageSizeProbe : public QObject {
public:
    explicit ImageSizeProbe(QWebEngineProfile* profile, QObject* parent = nullptr);

    // The size in bytes of each of `urls` (http and https only) that its server answers within
    // `timeoutMs` with success; the others are left out.
    std::map<QString, qint64> sizes(const QStringList& urls, int timeoutMs);

private:
    QNetworkAccessManager m_network;
    QNetworkCookieJar* m_cookies;
    std::map<QString, qint64> m_known;
};

}  // namespace tessaly
