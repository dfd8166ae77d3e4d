#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <QTimer>
#include <iostream>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <unistd.h>

#include "PreviewWindow.h"
#include "QtAlbumTransferDialogs.h"
#include "QtAlbumWindowLauncher.h"
#include "QtPrompts.h"
#include "StartWindow.h"
#include "Translations.h"
#include "album_store/AlbumCopy.h"
#include "album_store/AlbumTransfer.h"
#include "album_store/OpenOnUseConnection.h"
#include "desktop/CommandLineOptions.h"
#include "desktop/DesktopRegistry.h"
#include "desktop/DesktopShellOpener.h"
#include "desktop/QtAppControl.h"
#include "desktop/QtProcessStarter.h"
#include "desktop/QtSettingsStore.h"
#include "desktop/QtWaitPump.h"
#include "desktop/ResourceFolder.h"
#include "desktop/RunningPageWindow.h"
#include "desktop/SessionTempFolder.h"
#include "devtools/DevToolsBrowserHost.h"
#include "extension/BrowserLink.h"
#include "extension/ExtensionBrowserHost.h"
#include "extension/ExtensionTransport.h"
#include "logging/Logging.h"
#include "postgres/AlbumDatabaseOpening.h"
#include "postgres/PostgresConnection.h"
#include "shared/Failure.h"
#include "shared/MakerSite.h"
#include "shared/ProgramTexts.h"
#include "shared/Text.h"
#include "site/BuiltInSiteServer.h"
#include "sqlite/SqliteConnection.h"
#include "startup/MduMain.h"
#include "startup/NormalizeAddress.h"
#include "startup/PageStart.h"
#include "startup/ProgramArguments.h"
#include "webengine/BrowserPictures.h"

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
        for (const std::string& page : listBrowserPages(host)) std::cout << page << '\n';
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "tessaly: " << failure.description() << '\n';
        return 2;
    }
}

// --copy-albums FROM TO: copies a whole album store (a SQLite file or a PostgreSQL server) into an
// empty one and checks every row. Needs no display. Status 0 when the copy is identical, 1 when
// it failed or differs, 2 when FROM or TO is missing.
int copyAlbums(const ProgramArguments& arguments) {
    const std::string from = arguments.value("copy-albums").value_or("");
    const std::string to = text::trim(arguments.commandLine);
    if (text::trim(from).empty() || to.empty()) {
        std::cerr << "tessaly: --copy-albums needs the album database to copy from and the one to copy into: "
                     "tessaly --copy-albums FROM TO\n";
        return 2;
    }
    const std::string shownFrom = shownAlbumDatabase(from), shownTo = shownAlbumDatabase(to);
    if (from == to) {
        std::cerr << "tessaly: " << shownFrom << " cannot be copied into itself.\n";
        return 2;
    }
    // Opening a file that is not there would make an empty album database of it.
    if (!isPostgresAddress(from) && !QFileInfo::exists(QString::fromStdString(from))) {
        std::cerr << "tessaly: the album database " << shownFrom << " does not exist.\n";
        return 2;
    }
    try {
        auto source = openAlbumDatabase(from);
        auto target = openAlbumDatabase(to);
        const AlbumCopyCounts counts = copyAlbumStore(*source, *target, [](const std::string& line) {
            std::cerr << "tessaly: " << line << '\n';
        });
        std::cout << "Copied " << counts.albums << " albums, " << counts.pages << " pages and " << counts.images
                  << " slideshow images (" << counts.albums + counts.pages + counts.images << " rows) from "
                  << shownFrom << " to " << shownTo << "; every row is identical.\n";
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "tessaly: copying the albums from " << shownFrom << " to " << shownTo
                  << " failed: " << failure.description() << '\n';
        return 1;
    }
}

// --export-albums FILE and --import-albums FILE: the album database to a file and back, without a
// display. The summary goes to standard output; a failure, with the albums left as they were, to
// standard error with status 2.
int transferAlbums(const ProgramArguments& arguments) {
    QtSettingsStore settings;
    const std::string albumPlace = configuredAlbumDatabase(arguments.value("album-db").value_or(""), settings);
    try {
        auto db = openAlbumDatabase(albumPlace);
        SilentProgress progress;
        std::string summary;
        if (const auto file = arguments.value("export-albums"))
            summary = exportAlbumsToFile(*db, ExportTarget{*file, formatOfPath(*file)}, {}, progress);
        else
            summary = importAlbumsFromFile(*db, arguments.value("import-albums").value_or(""), progress,
                                           std::chrono::system_clock::now());
        std::cout << summary << '\n';
        return 0;
    } catch (const std::exception& failure) {
        std::cerr << "tessaly: " << failure.what() << '\n';
        return 2;
    }
}

// Test hook: with TESSALY_LINK_REPORT set to a file path, the program writes there, after its
// start-up, "found " and the linked tab's address, or "none", so an end-to-end test can see the
// lookup's result without reading the screen.
// Started by the browser extension, the program also writes beside it its process id
// ("REPORT.pid"), its status line ("REPORT.status"), its Web Page list ("REPORT.pages"), the
// status line once the browser's link closes ("REPORT.closed") and the gallery it built for the
// image entry ("REPORT.gallery"). Any start writes the linked tab's title ("REPORT.title"); a
// window brought to the front for a later start writes "REPORT.raised", and the later start that
// handed itself over its process id ("REPORT.handed").
void writeReport(const QString& suffix, const std::string& text) {
    const QString path = qEnvironmentVariable("TESSALY_LINK_REPORT");
    if (path.isEmpty()) return;
    QSaveFile file(path + suffix);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QByteArray::fromStdString(text));
        file.commit();
    }
}

void reportLink(const SharedState& state) {
    const QString path = qEnvironmentVariable("TESSALY_LINK_REPORT");
    if (path.isEmpty()) return;
    std::string line = "none\n";
    try {
        if (state.CurrentBrowser) {
            line = "found " + state.CurrentBrowser->LocationURL() + "\n";
            // Two tabs may show the same address: the title tells them apart.
            writeReport(".title", state.CurrentBrowser->LocationName() + "\n");
        }
    } catch (const Failure& failure) {
        line = "failed " + failure.description() + "\n";
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(QByteArray::fromStdString(line));
}

// Said when the command line is neither empty nor a launch for a page.
constexpr const char* kStartedForAPage =
    "Tessaly is started for a page as tessaly 'ADDRESS IV' (the page's address, a blank and IV), by the "
    "browser's Tessaly button or from a shell; tessaly alone opens its start window.";

// The embedded browser's sandbox refuses to start for root, and the program would die with it.
// Started as root, the program runs its embedded browsers without that sandbox and says so.
void runAsRootWithoutSandbox() {
    if (::geteuid() != 0 || qEnvironmentVariableIntValue("QTWEBENGINE_DISABLE_SANDBOX") == 1) return;
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    std::cerr << "tessaly: running as root, so the embedded browser's sandbox is off for this run.\n";
}

// --install-browser-link and --uninstall-browser-link: the host manifests of this user's browsers.
int installBrowserLink(const ProgramArguments& arguments) {
    const QString home = QDir::homePath();
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (configHome.isEmpty()) configHome = home + "/.config";
    const auto folders = extension::userManifestFolders(home, configHome);
    try {
        QStringList lines;
        if (arguments.has("uninstall-browser-link")) {
            lines = extension::uninstallHostManifests(folders);
            if (lines.isEmpty()) lines << "No browser link of Tessaly was installed for this user.";
        } else {
            const QString value = QString::fromStdString(arguments.value("install-browser-link").value_or(""));
            if (!value.isEmpty() && value != "all") {
                std::cerr << "tessaly: --install-browser-link takes no value or \"all\", not \"" << value.toStdString()
                          << "\"\n";
                return 2;
            }
            const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
            lines = extension::installHostManifests(folders, program, value == "all");
            lines << "The browser extension can now start " + program + ".";
        }
        for (const QString& line : lines) std::cout << line.toStdString() << '\n';
        return 0;
    } catch (const Failure& failure) {
        std::cerr << "tessaly: " << failure.description() << '\n';
        return 2;
    }
}

// The maker's site for this run: the remote site the person named, else the built-in one, served
// on loopback while the window is open. An empty command line opens the start window, which serves
// its own copy of the site: the address recorded for it is the installed file copy of the site. A
// command line that is not a launch opens nothing and needs no site.
std::unique_ptr<BuiltInSiteServer> startSite(const CommandLineStart& start, SettingsStore& settings,
                                             const SharedState& state, const std::unique_ptr<PreviewWindow>& window) {
    const QString siteFolder = QString::fromStdString(state.AppPath) + "/site";
    const std::string remoteRoot = configuredRemoteSiteRoot(settings);
    if (!remoteRoot.empty()) {
        useMakerSiteRoot(remoteRoot);
        return nullptr;
    }
    useMakerSiteRoot(shippedSiteRoot(siteFolder).toStdString());
    if (start.kind != CommandLineStart::Kind::Page) return nullptr;

    auto facts = [&state, &window] {
        site::WelcomeFacts f;
        f.pageUrl = state.PageUrl;
        f.pageFound = state.CurrentBrowser != nullptr;
        if (window) f.linkStatus = window->linkStatus().toStdString();
        return f;
    };
    QString error;
    std::unique_ptr<BuiltInSiteServer> server = BuiltInSiteServer::start(facts, siteFolder, &error);
    if (!server) {
        std::cerr << "tessaly: " << error.toStdString() << "\n";
        return nullptr;
    }
    useMakerSiteRoot(server->root().toStdString());
    // The browser and the desktop's opener get one-use ticket addresses, never the token.
    useAddressesForOtherPrograms([site = QPointer<BuiltInSiteServer>(server.get())](const std::string& address) {
        return site ? site->addressForOtherPrograms(address) : address;
    });
    return server;
}

// Brings the window to the front for a later start of its page (RunningPageWindow), building the
// linked tab's gallery when that start asks for it.
void bringToFront(PreviewWindow& window, PageStart::Action action, SharedState& state) {
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.show();
    window.raise();
    window.activateWindow();
    writeReport(".raised", "raised\n");
    if (action != PageStart::Action::Gallery) return;
    window.logic().runHandler([&] {
        if (window.logic().CreateImagePreview()) window.logic().showGallery();
    });
    writeReport(".gallery", state.PageHtml);
}

// A start for a page: handed to the running program that shows it, when one does (true: this
// program ends), else announced for later starts of the page through `running`.
bool handedToRunningWindow(const CommandLineStart& start, RunningPageWindow& running) {
    if (start.kind != CommandLineStart::Kind::Page) return false;
    QString detail;
    switch (running.claim(start.page, &detail)) {
    case RunningPageWindow::Claim::HandedOver:
        writeReport(".handed", std::to_string(::getpid()) + "\n");
        return true;
    case RunningPageWindow::Claim::Alone:
        qCInfo(lcApp).noquote() << "a second start for this page will open a second window:" << detail;
        return false;
    case RunningPageWindow::Claim::Ours:
        return false;
    }
    return false;
}

// The window for a page: the start-up with `host` as the browser, then the event loop while the
// window is open. `afterStart` runs once the window is shown; `running` answers later starts of
// the page while it is open.
int runWindow(const ProgramArguments& arguments, const CommandLineStart& start, SharedState& state, BrowserHost& host,
              QtPrompts& prompts, DesktopShellOpener& shell, RunningPageWindow& running,
              const std::function<void(PreviewWindow&)>& afterStart = {}) {
    QtSettingsStore settings;
    QtAppControl appControl;
    QtWaitPump pump;
    DesktopRegistry registry;
    QtProcessStarter processes;

    QtAlbumWindowLauncher albumWindows(AlbumWindowServices{state, prompts, shell}, QString::fromStdString(state.AppPath));
    QtAlbumTransferDialogs albumTransfer(prompts);

    // Temporary files of this run go in a folder of their own, removed at every end; folders left
    // by a run that crashed go now. SIGTERM, SIGINT and SIGHUP end the program normally.
    removeStaleTempFolders(QDir::tempPath());
    endOnSignals();
    sessionTempFolder();

    std::unique_ptr<PreviewWindow> window;
    std::unique_ptr<BuiltInSiteServer> siteServer = startSite(start, settings, state, window);
    // A later start that comes while this one is still under way brings the window up once shown.
    std::optional<PageStart::Action> startedMeanwhile;
    running.onStart = [&](PageStart::Action action) {
        if (window && window->isVisible())
            QTimer::singleShot(0, window.get(), [&window, &state, action] { bringToFront(*window, action, state); });
        else
            startedMeanwhile = action;
    };
    std::optional<std::string> albumDamage;
    auto showPreview = [&] {
        // The album database, opened (and made on first use) as soon as the window is shown: the
        // window does not wait for the file (or the server). When it cannot be opened the program
        // still runs; each album action tries again and, while the database stays unopenable,
        // reports why, as it reports any database failure.
        const std::string albumPlace = configuredAlbumDatabase(arguments.value("album-db").value_or(""), settings);
        auto albums = std::make_shared<OpenOnUseConnection>([albumPlace] { return openAlbumDatabase(albumPlace); });
        state.AlbumConnection = albums;
        PreviewServices services{state, host, prompts, appControl, pump, shell};
        services.albumWindows = &albumWindows;
        services.albumTransfer = &albumTransfer;
        services.registry = &registry;
        services.processes = &processes;
        services.dataFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString();
        services.installed = runsInstalled();
        window = std::make_unique<PreviewWindow>(services);
        // The site is served while the window is open.
        QObject::connect(window.get(), &PreviewWindow::closed, window.get(), [&siteServer] {
            QTimer::singleShot(0, [&siteServer] { siteServer.reset(); });
        });
        albumWindows.setOwner(window.get());
        prompts.setOwner(window.get());
        window->showAndLoad();
        // A damaged file is told at the start, with the albums that can still be read (a server's
        // place is no file and is not checked here).
        albumDamage = albumDatabaseDamage(albumPlace);
        try {
            albums->ensureOpen();
        } catch (const Failure& failure) {
            std::cerr << "tessaly: " << failure.description() << "\n";
        }
        if (albumDamage) prompts.messageBox(*albumDamage, kProgramTitle, MsgIcon::Exclamation, MsgButtons::Ok);
    };
    MduMain startup(state, settings, shell, prompts, host, showPreview);
    // With no page (the desktop menu, or `tessaly` alone) the start window opens.
    std::unique_ptr<StartWindow> startWindow;
    startup.setStartWindow([&] {
        QString error;
        startWindow = StartWindow::open(QString::fromStdString(state.AppPath),
                                        QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(), &error);
        if (!startWindow) std::cerr << "tessaly: " << error.toStdString() << "\n";
    });
    const StartOutcome outcome = startup.Main(start);
    if (outcome == StartOutcome::NothingToDo) {
        std::cerr << "tessaly: " << kStartedForAPage << "\n";
        return 2;
    }
    if (startWindow) return QApplication::exec();
    reportLink(state);
    if (window && afterStart) afterStart(*window);
    if (window && startedMeanwhile) bringToFront(*window, *startedMeanwhile, state);

    if (appControl.endRequested() || endRequestedBySignal() || !window || !window->isVisible()) return 0;
    const int status = QApplication::exec();
    running.onStart = {};  // it holds this function's window
    removeSessionTempFolder();
    return status;
}

// Started by the browser for its Tessaly extension: the first message names the page, and the
// extension is the browser host for the rest of the program's life.
int runForExtension(int argc, char** argv, const ProgramArguments& arguments, const extension::NativeLaunch& launch) {
    if (!launch.allowed) {
        std::cerr << "tessaly: started for " << launch.caller.toStdString()
                  << ", which is not the Tessaly extension; ending.\n";
        return 1;
    }
    const bool esr = launch.family == extension::NativeLaunch::Family::Firefox && extension::parentIsFirefoxEsr();
    std::signal(SIGPIPE, SIG_IGN);
    extension::detachFromBrowser();
    // The link keeps its own copies of standard input and output; whatever else the program or
    // its libraries print goes to standard error, never into the link.
    const int linkIn = ::dup(0);
    const int linkOut = ::dup(1);
    ::fcntl(linkIn, F_SETFD, FD_CLOEXEC);
    ::fcntl(linkOut, F_SETFD, FD_CLOEXEC);
    const int devNull = ::open("/dev/null", O_RDONLY);
    if (devNull >= 0) ::dup2(devNull, 0);
    ::dup2(2, 1);

    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerBrowserPictureScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessaly");
    QApplication::setDesktopFileName("org.tessaly.Tessaly");
    // Qt's and Tessaly's texts in the session's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG;
    // English under the C locale).
    const Translations translations;

    extension::ExtensionTransport transport(linkIn, linkOut);
    extension::StartRequest start;
    try {
        start = transport.readStart(10000);
    } catch (const Failure& failure) {
        std::cerr << "tessaly: " << failure.description() << '\n';
        return 1;
    }
    qCDebug(lcApp).noquote() << "started by" << extension::browserLabel(start, esr) << "for"
                             << QString::fromStdString(start.page.address) << "tab:" << start.page.tabId.value_or(-1)
                             << "gallery:" << (start.page.action == PageStart::Action::Gallery);
    const CommandLineStart pageStart{CommandLineStart::Kind::Page, start.page};
    RunningPageWindow running(RunningPageWindow::pageIdentity(start.page, start.browser, {}));
    if (handedToRunningWindow(pageStart, running)) {
        // The extension hears that the start was taken over, so it shows no error when this
        // program ends.
        transport.send(extension::handledMessage());
        return 0;
    }
    SharedState state;
    state.AppPath = resourceFolder();
    DesktopShellOpener shell;
    QtPrompts prompts;
    extension::ExtensionBrowserHost host(transport, extension::browserLabel(start, esr), prompts, shell);
    PreviewWindow* shown = nullptr;
    transport.onClosed = [&] {
        // The browser quit or closed the port: the window stays, linked to no browser, and says so.
        if (shown) shown->logic().refreshLinkStatus();
        writeReport(".closed", host.describeLink() + "\n");
    };
    return runWindow(arguments, pageStart, state, host, prompts, shell, running, [&](PreviewWindow& window) {
        shown = &window;
        if (!qEnvironmentVariableIsEmpty("TESSALY_LINK_REPORT")) {
            std::string pages;
            try {
                for (const std::string& page : listBrowserPages(host)) pages += page + "\n";
            } catch (const Failure& failure) {
                pages = "failed " + failure.description() + "\n";
            }
            writeReport(".pages", pages);
            writeReport(".status", host.describeLink() + "\n");
            writeReport(".pid", std::to_string(::getpid()) + "\n");
        }
        if (start.page.action != PageStart::Action::Gallery) return;
        window.logic().runHandler([&] {
            if (window.logic().CreateImagePreview()) window.logic().showGallery();
        });
        writeReport(".gallery", state.PageHtml);
    });
}

}  // namespace

int main(int argc, char** argv) {
    routeCoreDiagnostics();
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(QString::fromLocal8Bit(argv[i]).toStdString());
    if (const auto launch = extension::detectNativeLaunch(args)) {
        runAsRootWithoutSandbox();
        return runForExtension(argc, argv, {}, *launch);
    }
    // The options are read before anything else: a wrong one, --help and --version end here,
    // without a display and without writing anything.
    QStringList qargs;
    for (const std::string& a : args) qargs << QString::fromStdString(a);
    const CommandLineReading reading = readCommandLine(qargs);
    if (!reading.error.empty()) {
        std::cerr << "tessaly: " << reading.error << "\n\n" << programUsage();
        return 2;
    }
    const ProgramArguments& arguments = reading.arguments;
    if (arguments.has("help")) {
        std::cout << programUsage();
        return 0;
    }
    if (arguments.has("version")) {
        std::cout << "tessaly " << TESSALY_VERSION << '\n';
        return 0;
    }
    if (arguments.has("install-browser-link") || arguments.has("uninstall-browser-link"))
        return installBrowserLink(arguments);
    if (arguments.has("copy-albums")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("Tessaly");
        return copyAlbums(arguments);
    }
    if (arguments.has("export-albums") || arguments.has("import-albums")) {
        if (arguments.has("export-albums") && arguments.has("import-albums")) {
            std::cerr << "tessaly: --export-albums and --import-albums cannot be given together\n\n" << programUsage();
            return 2;
        }
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("Tessaly");
        return transferAlbums(arguments);
    }
    if (arguments.has("list-pages")) {
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName("Tessaly");
        return listPages(arguments);
    }

    runAsRootWithoutSandbox();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    registerBrowserPictureScheme();
    QApplication app(argc, argv);
    QApplication::setApplicationName("Tessaly");
    QApplication::setDesktopFileName("org.tessaly.Tessaly");
    // Qt's and Tessaly's texts in the session's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG;
    // English under the C locale).
    const Translations translations;

    SharedState state;
    state.AppPath = resourceFolder();
    // "--link-gallery": the page is loaded into the window's own hidden browser.
    const std::string commandLine = applyLinkGalleryOption(arguments, state.LaunchMode);
    qCDebug(lcApp).noquote() << "command line:" << QString::fromStdString(commandLine)
                             << "launch mode:" << QString::fromStdString(state.LaunchMode);
    const CommandLineStart start = readCommandLine(commandLine);
    RunningPageWindow running(RunningPageWindow::pageIdentity(start.page, {}, QString::fromStdString(state.LaunchMode)));
    if (handedToRunningWindow(start, running)) {
        std::cerr << "tessaly: the window for this page is already open; it was brought to the front.\n";
        return 0;
    }
    QtSettingsStore settings;
    DesktopShellOpener shell;
    QtPrompts prompts;
    devtools::DevToolsBrowserHost host(browserEndpoint(arguments, settings), prompts, shell);
    return runWindow(arguments, start, state, host, prompts, shell, running);
}
