#pragma once

#include <QMainWindow>
#include <QString>
#include <QUrl>
#include <memory>

class QWebEngineView;

namespace tessaly {

class BuiltInSiteServer;
namespace site {
class StartPages;
}

// The window Tessaly opens when it is started with no page (from the desktop menu): the built-in
// site's start page, which says for each browser on this computer whether it is linked to Tessaly
// and what step is left. The site is served while the window is open.
class StartWindow : public QMainWindow {
    Q_OBJECT
public:
    // Serves the site and shows the window on the start page. `resourceFolder` holds the site's
    // files, the icons and the extension's builds; `programPath` is the program that the host
    // manifests written from the page name. Nothing, with the reason in `error`, when the site
    // cannot be served. `systemRoot` is put before every system-wide path looked at (tests give a
    // folder of their own).
    static std::unique_ptr<StartWindow> open(const QString& resourceFolder, const QString& programPath,
                                             QString* error = nullptr, const QString& systemRoot = {});
    ~StartWindow() override;

    QWebEngineView* view() const { return m_view; }
    // The start page's address on the built-in site.
    QUrl startAddress() const { return m_start; }

private:
    StartWindow(const QString& resourceFolder, std::unique_ptr<BuiltInSiteServer> server);

    // The pages outlive the server that asks them.
    std::unique_ptr<site::StartPages> m_pages;
    std::unique_ptr<BuiltInSiteServer> m_server;
    QWebEngineView* m_view = nullptr;
    QUrl m_start;
};

}  // namespace tessaly
