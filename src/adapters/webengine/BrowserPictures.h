#pragma once

#include <QHash>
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
// picture scheme; their jobs are queued and the browser window is asked for their files a batch
// at a time (the window's call waits; requests that come meanwhile are asked for next). A file
// the browser gives is handed to its job with the media type the browser reported, and dropped;
// a picture the browser cannot give (not loaded, too large, its tab gone, any failure) goes back
// to its own address, which is then let through to the network. Every other request of the page,
// and every request of any other page it shows, goes to the network untouched.
class BrowserPictures : public QObject {
    Q_OBJECT
public:
    // nullptr when the scheme is not registered: the page then fetches its pictures itself.
    static std::unique_ptr<BrowserPictures> create(QWebEnginePage* page);
    ~BrowserPictures() override;

    // The next written page shown takes `addresses` from `window`.
    void arm(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses);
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
    struct Pending {
        QPointer<QWebEngineUrlRequestJob> job;
        QString key;  // the picture's address as the page asks for it
    };
    void stop();
    void schedule();
    void askNext();
    void fallBack(QWebEngineUrlRequestJob* job, const QString& key);

    QPointer<QWebEnginePage> m_page;
    std::unique_ptr<BrowserPictureInterceptor> m_interceptor;
    int m_id = 0;
    // Armed for the next written page.
    std::shared_ptr<BrowserWindow> m_armedWindow;
    std::vector<std::string> m_armedAddresses;
    // The page shown now and where its pictures come from; no window: none from the browser.
    QUrl m_pageUrl;
    int m_generation = 0;
    std::shared_ptr<BrowserWindow> m_window;
    // The page's picture address -> the address as the browser named it.
    QHash<QString, std::string> m_addresses;
    // Addresses sent back to the network, each let through once.
    QHash<QString, int> m_passing;
    std::deque<Pending> m_queue;
    bool m_asking = false;
    bool m_scheduled = false;
    int m_given = 0;
    int m_fellBack = 0;
};

}  // namespace tessaly
