#include <QApplication>
#include <QStandardPaths>
#include <QStringList>
#include <iostream>
#include <memory>

#include "PreviewWindow.h"
#include "QtAlbumWindowLauncher.h"
#include "QtPrompts.h"
#include "album_store/UnopenedConnection.h"
#include "browser_host/NullBrowserHost.h"
#include "desktop/DesktopRegistry.h"
#include "desktop/DesktopShellOpener.h"
#include "desktop/QtAppControl.h"
#include "desktop/QtProcessStarter.h"
#include "desktop/QtSettingsStore.h"
#include "desktop/QtWaitPump.h"
#include "desktop/ResourceFolder.h"
#include "sqlite/SqliteConnection.h"
#include "startup/MduMain.h"
#include "startup/ProgramArguments.h"

using namespace tessaly;

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessaly");
    QApplication::setDesktopFileName("org.tessaly.Tessaly");

    std::vector<std::string> args;
    for (const QString& a : QCoreApplication::arguments().mid(1)) args.push_back(a.toStdString());
    const ProgramArguments arguments = ParseProgramArguments(args);
    if (arguments.has("help")) {
        std::cout << ProgramUsage();
        return 0;
    }

    SharedState state;
    state.AppPath = ResourceFolder();
    // "--link-gallery": the page is loaded into the window's own hidden browser.
    const std::string commandLine = ApplyLinkGalleryOption(arguments, state.LaunchMode);
    QtSettingsStore settings;
    DesktopShellOpener shell;
    QtPrompts prompts;
    NullBrowserHost host;
    QtAppControl appControl;
    QtWaitPump pump;
    DesktopRegistry registry;
    QtProcessStarter processes;

    QtAlbumWindowLauncher albumWindows(AlbumWindowServices{state, prompts, shell}, QString::fromStdString(state.AppPath));

    std::unique_ptr<PreviewWindow> window;
    auto showPreview = [&] {
        // The album database, opened (and made on first use) only when the window opens. When it
        // cannot be opened the program still runs; each album operation then reports why, as it
        // reports any database failure.
        try {
            state.AlbumConnection =
                SqliteConnection::openFile(AlbumDatabasePath(arguments.value("album-db").value_or("")));
        } catch (const Failure& failure) {
            std::cerr << "tessaly: " << failure.description() << "\n";
            state.AlbumConnection = std::make_shared<UnopenedConnection>(failure.description(), failure.number());
        }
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

    if (appControl.endRequested() || !window || !window->isVisible()) return 0;
    return app.exec();
}
