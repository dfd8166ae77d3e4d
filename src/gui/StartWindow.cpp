/*
 * Serves the built-in site and shows its start page in a web view. open starts the server,
 * attaches the start-page routes to it and only then builds the window, which takes ownership of
 * both. The destructor deletes the view before the server and routes are destroyed.
 */
#include "StartWindow.h"

#include <QIcon>
#include <QWebEngineView>

#include "extension/BrowserSetupScan.h"
#include "site/BuiltInSiteServer.h"
#include "site/StartPage.h"

namespace tessaly {

std::unique_ptr<StartWindow> StartWindow::open(const QString& resourceFolder, const QString& programPath,
                                               QString* error, const QString& systemRoot) {
    std::unique_ptr<BuiltInSiteServer> server =
        BuiltInSiteServer::start(site::BuiltInSite::FactsSource{}, resourceFolder + "/site", error);
    // No window is built when the site cannot be served.
    if (!server) return nullptr;
    extension::SetupPlaces places = extension::currentSetupPlaces(resourceFolder);
    places.systemRoot = systemRoot;
    // The scan and link callbacks capture copies of places with systemRoot already set, so every
    // later request looks under the same root.
    auto pages = std::make_unique<site::StartPages>(
        server->token(), [places] { return extension::scanBrowsers(places); },
        [places, programPath](const std::string& key) {
            return extension::linkBrowserForUser(places, key, programPath);
        });
    // The route lambda holds a raw pointer, which stays valid because the window takes the pages
    // below and destroys the server before them.
    site::StartPages* routes = pages.get();
    server->site().setMorePages(
        [routes](const site::SiteRequest& request, const std::string& path) { return routes->answer(request, path); });
    std::unique_ptr<StartWindow> window(new StartWindow(resourceFolder, std::move(server)));
    window->m_pages = std::move(pages);
    window->show();
    window->m_view->load(window->m_start);
    return window;
}

StartWindow::StartWindow(const QString& resourceFolder, std::unique_ptr<BuiltInSiteServer> server)
    : m_server(std::move(server)) {
    setObjectName("StartWindow");
    setWindowTitle("Tessaly");
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addFile(resourceFolder + QStringLiteral("/icons/tessaly-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    m_view = new QWebEngineView(this);
    m_view->setObjectName("startPage");
    setCentralWidget(m_view);
    resize(900, 720);
    m_start = QUrl(m_server->root() + site::kStartPath);
}

StartWindow::~StartWindow() {
    // The view goes before the site it shows.
    delete m_view;
    m_view = nullptr;
}

}  // namespace tessaly
