#pragma once

#include <QHash>
#include <QSet>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"

class QWebEnginePage;
class QWebEngineUrlRequestInfo;
class QWebEngineUrlRequestJob;

namespace tessaly {

// The scheme that carries pictures from the person's browser into an embedded page. It is
// registered once, before the application object is made; a program that has not registered it
// shows every picture from the network.
void registerBrowserPictureScheme();
bool browserPictureSchemeRegistered();

class BrowserPictureInterceptor;

// Shows a page's pictures from the person's browser. While a page Tessaly wrote (a gallery, a
// slideshow) is shown, the page's requests for the pictures it was armed with are turned to the
// picture scheme, and the browser window is asked for their files without waiting: from the
// moment the page is shown, the page's pictures in its order, a batch at a time, up to a bound in
// bytes held ahead of their requests; a picture requested out of that order is asked for next. A
// file is handed to its request as soon as the browser gives it (with the media type the browser
// reported) and dropped; a request that comes before its file waits for it. A picture the browser
// cannot give (not loaded, too large, its tab gone, any failure) goes back to its own address,
// which is then let through to the network. Every other request of the page, and every request of
// any other page it shows, goes to the network untouched.
class BrowserPictures : public QObject {
    Q_OBJECT
public:
    // nullptr when the scheme is not registered: the page then fetches its pictures itself.
    static std::unique_ptr<BrowserPictures> create(QWebEnginePage* page);
    ~BrowserPictures() override;

    // The next written page shown takes `addresses` from `window`; `bytes`: their sizes where
    // known (-1: not known).
    void arm(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses,
             std::vector<std::int64_t> bytes);
    // The page is about to show `pageUrl`: a written page takes what it was armed with; any other
    // page (or a written page nobody armed) takes nothing.
    void showing(const QUrl& pageUrl, bool written);

    // What the browser gave and what went to the network, since the relay was made.
    int given() const { return m_given; }
    int fellBack() const { return m_fellBack; }

    // For the interceptor and the scheme handler.
    void intercept(QWebEngineUrlRequestInfo& info);
    void take(QWebEngineUrlRequestJob* job);

private:
    explicit BrowserPictures(QWebEnginePage* page);
    using Job = QPointer<QWebEngineUrlRequestJob>;
    void stop();
    void schedule();
    void askNext();
    // What the browser said of one picture: its file, or that it cannot give it.
    void arrived(const QString& key, PictureFile file);
    void fallBack(QWebEngineUrlRequestJob* job, const QString& key);
    // Gives the job the held file of its picture, or sends it to the network when the browser
    // could not give it; false when neither is known yet. `last`: no other job waits for it.
    bool answer(QWebEngineUrlRequestJob* job, const QString& key, bool last);

    QPointer<QWebEnginePage> m_page;
    std::unique_ptr<BrowserPictureInterceptor> m_interceptor;
    int m_id = 0;
    // Armed for the next written page.
    std::shared_ptr<BrowserWindow> m_armedWindow;
    std::vector<std::string> m_armedAddresses;
    std::vector<std::int64_t> m_armedBytes;
    // The page shown now and where its pictures come from; no window: none from the browser.
    QUrl m_pageUrl;
    bool m_pageRequested = false;  // the page's own request has come
    int m_generation = 0;
    std::shared_ptr<BrowserWindow> m_window;
    // The page's picture address -> the address as the browser named it, and its size (-1: not
    // known).
    struct Named {
        std::string address;
        std::int64_t bytes = -1;
    };
    QHash<QString, Named> m_addresses;
    // Addresses sent back to the network, each let through once.
    QHash<QString, int> m_passing;
    // Requests waiting for their picture, by picture, and the pictures in the order their first
    // waiting request came.
    QHash<QString, std::vector<Job>> m_waiting;
    std::deque<QString> m_waitOrder;
    // The page's pictures in its order, and the next one not yet asked for ahead of its request.
    std::vector<QString> m_order;
    std::size_t m_ahead = 0;
    // Files the browser gave before their request came, and their bytes; pictures being asked
    // for and their bytes as expected; pictures the browser could not give (their requests go to
    // the network).
    QHash<QString, PictureFile> m_held;
    std::int64_t m_heldBytes = 0;
    QHash<QString, std::int64_t> m_inFlight;
    std::int64_t m_inFlightBytes = 0;
    QSet<QString> m_unavailable;
    int m_asking = 0;  // asks of the browser not done yet
    bool m_scheduled = false;
    int m_given = 0;
    int m_fellBack = 0;
};

}  // namespace tessaly
