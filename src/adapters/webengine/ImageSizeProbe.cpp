/*
 * Finds image sizes by fetching each address again through its own network manager, whose cookie
 * jar the constructor keeps in step with the browser profile's cookie store. sizes() sends every
 * request at once, takes a stated Content-Length or else counts the body, waits up to its bound,
 * and keeps each size found in m_known so later calls skip the network.
 */
#include "webengine/ImageSizeProbe.h"

#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <memory>
#include <vector>

#include "desktop/BoundedWait.h"

namespace tessaly {

ImageSizeProbe::ImageSizeProbe(QWebEngineProfile* profile, QObject* parent)
    : QObject(parent), m_cookies(new QNetworkCookieJar(&m_network)) {
    m_network.setCookieJar(m_cookies);
    // Redirects are followed, except from https to http.
    m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    if (!profile) return;
    QWebEngineCookieStore* store = profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            [this](const QNetworkCookie& cookie) { m_cookies->insertCookie(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie& cookie) { m_cookies->deleteCookie(cookie); });
    // The connections come first because loading emits cookieAdded for each stored cookie, which
    // is how the jar gets the existing ones.
    store->loadAllCookies();
}

std::map<QString, qint64> ImageSizeProbe::sizes(const QStringList& urls, int timeoutMs) {
    std::map<QString, qint64> found;
    std::vector<QPointer<QNetworkReply>> replies;
    auto wait = BoundedWait::quiet();
    int pending = 0;
    for (const QString& text : urls) {
        // A repeated address is asked once and answered from its first entry.
        if (found.count(text)) continue;
        if (const auto it = m_known.find(text); it != m_known.end()) {
            found[text] = it->second;
            continue;
        }
        const QUrl url(text);
        if (url.scheme() != "http" && url.scheme() != "https") continue;
        // An address still at -1 when waiting ends is dropped from the result and not cached, so a
        // later call asks again.
        found[text] = -1;  // asked; stays -1 unless the server answers
        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
        QNetworkReply* reply = m_network.get(request);
        replies.emplace_back(reply);
        ++pending;
        // A length the server states is enough; without one the body is counted.
        auto counted = std::make_shared<qint64>(0);
        connect(reply, &QNetworkReply::readyRead, reply, [reply, counted] { *counted += reply->readAll().size(); });
        connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, text, &found] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
            const bool encoded = !reply->rawHeader("Content-Encoding").isEmpty();
            // With a Content-Encoding the stated length would be the encoded size, so the body is
            // counted instead. Aborting makes finished report an error, but the length already
            // stored keeps it from being replaced.
            if (status >= 200 && status < 300 && length.isValid() && !encoded) {
                found[text] = length.toLongLong();
                reply->abort();
            }
        });
        // These lambdas hold locals by reference; the loop below disconnects every live reply
        // before sizes() returns, so none runs afterwards.
        connect(reply, &QNetworkReply::finished, wait.context(), [reply, text, counted, &found, &pending, &wait] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (found[text] < 0 && reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
                *counted += reply->readAll().size();
                found[text] = *counted;
            }
            reply->deleteLater();
            --pending;
            wait.wake();
        });
    }
    // Returns when every reply has finished or timeoutMs has passed.
    wait.run(timeoutMs, [&pending] { return pending == 0; });
    // Whatever has not answered in time is given up.
    for (const QPointer<QNetworkReply>& reply : replies)
        if (reply) {
            reply->disconnect();
            reply->abort();
            reply->deleteLater();
        }
    for (auto it = found.begin(); it != found.end();) {
        if (it->second < 0) {
            it = found.erase(it);
        } else {
            m_known[it->first] = it->second;
            ++it;
        }
    }
    return found;
}

}  // namespace tessaly
