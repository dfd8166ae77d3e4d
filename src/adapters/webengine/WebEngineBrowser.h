#pragma once

#include <QObject>
#include <QPointer>
#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "browser_host/BrowserHost.h"

#include <QWebEnginePage>

namespace tessaly {

class BrowserPictures;
class ImageSizeProbe;

// The embedded browser control on a Qt WebEngine page. Where the page is shown, if at all, is the
// window's business: the window's layout places the view of a shown page.
class WebEngineBrowser : public QObject, public EmbeddedBrowser {
    Q_OBJECT
public:
    // Makes the page of a browser that no one sees; its owner is the factory's business.
    using PageFactory = std::function<QWebEnginePage*()>;

    // `baseFolder` is where written pages are based, so that their local files (stylesheet,
    // pictures) load; it is the program's resource folder.
    WebEngineBrowser(QWebEnginePage* page, QString baseFolder, QObject* parent = nullptr);
    // A browser whose page is made when it is first used: a page that is never used costs no
    // renderer process and no memory.
    WebEngineBrowser(PageFactory makePage, QString baseFolder, QObject* parent = nullptr);
    ~WebEngineBrowser() override;

    void Navigate(const std::string& address) override;
    bool Busy() override;
    int ReadyState() override;
    std::string loadError() override;
    std::shared_ptr<HtmlDocument> Document() override;
    void takePicturesFrom(std::shared_ptr<BrowserWindow> window, std::vector<std::string> addresses,
                          std::vector<std::int64_t> bytes = {}) override;
    // Where the shown page's pictures came from; nullptr before any page took them from a browser.
    const BrowserPictures* browserPictures() const { return m_pictures.get(); }

    // The page, made now if it has not been; nullptr once it has gone.
    QWebEnginePage* page();
    // Whether the page has been made (and not gone since).
    bool hasPage() const { return m_page; }
    // Shows page text as the control's document (the close of a clear/write/close sequence).
    void showWrittenPage(const std::string& html);
    // The text written into the document since its last clear. It belongs to the control, not to
    // one document object, so clear, write and close may each take the document afresh.
    std::string& pendingText() { return m_pendingText; }

    static QUrl addressToUrl(const std::string& address);

    // Where the page's requests for a new window go (a link with a target, window.open): the
    // handler gets the requested address. Without a handler such requests are dropped.
    void setNewWindowHandler(std::function<void(const std::string& address)> handler);

    // Where the sizes of pictures from other sites come from (made when first needed).
    ImageSizeProbe* imageSizeProbe();

private:
    void attach(QWebEnginePage* page);

    PageFactory m_makePage;
    QPointer<QWebEnginePage> m_page;
    QString m_baseFolder;
    bool m_loading = false;
    QString m_loadError;
    QString m_certificateError;  // the description of a certificate refused during this load
    std::string m_pendingText;
    std::unique_ptr<QTemporaryDir> m_pageFolder;
    std::function<void(const std::string&)> m_newWindowHandler;
    std::unique_ptr<ImageSizeProbe> m_sizeProbe;
    std::unique_ptr<BrowserPictures> m_pictures;
};

}  // namespace tessaly
