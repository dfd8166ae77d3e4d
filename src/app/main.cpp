#include <QApplication>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>
#include <iostream>
#include <memory>

#include "PreviewWindow.h"
#include "QtAlbumWindowLauncher.h"
#include "QtPrompts.h"
#include "album_store/OpenOnUseConnection.h"
#include "desktop/DesktopRegistry.h"
#include "desktop/DesktopShellOpener.h"
#include "desktop/QtAppControl.h"
#include "desktop/QtProcessStarter.h"
#include "desktop/QtSettingsStore.h"
#include "desktop/QtWaitPump.h"
#include "desktop/ResourceFolder.h"
#include "devtools/DevToolsBrowserHost.h"
#include "logging/Logging.h"
#include "shared/Failure.h"
#include "sqlite/SqliteConnection.h"
#include "startup/MduMain.h"
#include "startup/NormalizeAddress.h"
#include "startup/ProgramArguments.h"

using namespace tessaly;

namespace {

devtools::DevToolsEndpoint browserEndpoint(const ProgramArguments& arguments, SettingsStore& settings) {
    return devtools::configuredDevToolsEndpoint(QString::fromStdString(arguments.value("devtools").value_or("")),
                                                settings);
}

// --list-pages: the Web Page list on standard output. Needs no display.
int listPages(const ProgramArguments& arguments) {
    QtSettingsStore settings;
    DesktopShellOpener shell;
    QtPrompts prompts;  // never asked: listing the pages shows no dialog
    devtools::DevToolsBrowserHost host(browserEndpoint(arguments, settings), prompts, shell);
    try {
        host.checkLink();
        for (const std::string& page : ListBrowserPages(host)) std::cout << page << '\n';
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "tessaly: " << failure.description() << '\n';
        return 2;
    }
}

// Test hook: with TESSALY_LINK_REPORT set to a file path, the program writes there, after its
// start-up, "found " and the linked tab's address, or "none", so an end-to-end test can see the
// lookup's result without reading the screen.
void reportLink(const SharedState& state) {
    const QString path = qEnvironmentVariable("TESSALY_LINK_REPORT");
    if (path.isEmpty()) return;
    std::string line = "none\n";
    try {
        if (state.CurrentBrowser) line = "found " + state.CurrentBrowser->LocationURL() + "\n";
    } catch (const Failure& failure) {
        line = "failed " + failure.description() + "\n";
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(line));
}

}  // namespace

int main(int argc, char** argv) {
    RouteCoreDiagnostics();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    const ProgramArguments arguments = ParseProgramArguments(args);
    if (arguments.has("help")) {
        std::cout << ProgramUsage();
        return 0;
    }
    if (arguments.has("list-pages")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("Tessaly");
        return listPages(arguments);
    }

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessaly");
    QApplication::setDesktopFileName("org.tessaly.Tessaly");

    SharedState state;
    state.AppPath = ResourceFolder();
    // "--link-gallery": the page is loaded into the window's own hidden browser.
    const std::string commandLine = ApplyLinkGalleryOption(arguments, state.LaunchMode);
    qCDebug(lcApp).noquote() << "command line:" << QString::fromStdString(commandLine)
                             << "launch mode:" << QString::fromStdString(state.LaunchMode);
    QtSettingsStore settings;
    DesktopShellOpener shell;
    QtPrompts prompts;
    devtools::DevToolsBrowserHost host(browserEndpoint(arguments, settings), prompts, shell);
    QtAppControl appControl;
    QtWaitPump pump;
    DesktopRegistry registry;
    QtProcessStarter processes;

    QtAlbumWindowLauncher albumWindows(AlbumWindowServices{state, prompts, shell}, QString::fromStdString(state.AppPath));

    std::unique_ptr<PreviewWindow> window;
    auto showPreview = [&] {
        // The album database, opened (and made on first use) when the window opens. When it
        // cannot be opened the program still runs; each album action tries again and, while the
        // database stays unopenable, reports why, as it reports any database failure.
        const std::string albumPath = AlbumDatabasePath(arguments.value("album-db").value_or(""));
        auto albums = std::make_shared<OpenOnUseConnection>([albumPath] { return SqliteConnection::openFile(albumPath); });
        try {
            albums->ensureOpen();
        } catch (const Failure& failure) {
            std::cerr << "tessaly: " << failure.description() << "\n";
        }
        state.AlbumConnection = albums;
        PreviewServices services{state, host, prompts, appControl, pump, shell};
        services.albumWindows = &albumWindows;
        services.registry = &registry;
        services.processes = &processes;
        services.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        window = std::make_unique<PreviewWindow>(services);
        albumWindows.setOwner(window.get());
        window->showAndLoad();
    };
    MduMain startup(state, settings, shell, prompts, host, showPreview);
    startup.Main(commandLine);
    reportLink(state);

    if (appControl.endRequested() || !window || !window->isVisible()) return 0;
    return app.exec();
}
