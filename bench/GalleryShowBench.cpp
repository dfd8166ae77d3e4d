// How long the preview window takes to show the gallery of a 1,000-image browser tab, against a
// bare QWebEngineView that is handed the same gallery text.
//
//  - ours: the Pages menu's "Image Gallery of This Page" in the real preview window (built as the
//    program builds it, linked to a real headless Chromium over its debugging port), from the
//    menu action until the preview's page reports its load event (every thumbnail loaded);
//  - floor: a bare top-level QWebEngineView of the same size, in the same process, given the page
//    text the program built with setHtml and the same base address (the program folder, whose
//    stylesheet the page uses), from setHtml until its load event. That is the least any program
//    can take to show this text in this browser engine: it does nothing but hand the text over.
//    Its one setting, LocalContentCanAccessRemoteUrls, lets a page based on a local folder load
//    remote pictures at all; without it the view fetches none of the 1,000 thumbnails and its load
//    event comes after layout alone (a floor of a different page: an empty gallery). Each load is
//    checked: every picture fetched from the server and shown, on both sides.
//
// The thumbnails come from a loopback server on a thread of its own (so neither side's work on
// the main thread slows the other side's images), with "Cache-Control: no-store", so every load
// fetches and decodes all 1,000 pictures, as a first look at a page does. Both views leave the
// previous gallery for about:blank before each load. The two sides are timed in pairs, one right
// after the other, the order swapped every pair; the median of the per-pair ratios is printed
// with its smallest and largest. Goal: at most 1.3.
//
// With GALLERY_SHOW_MEMORY=1 it measures memory instead: the main process's resident size
// (VmRSS) after 30 galleries of the tab in a row against after the first of them, over
// GALLERY_SHOW_ROUNDS rounds (3) that follow one another in the same window; the ratios' median
// with its smallest and largest. Goal: at most 1.1.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMutex>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"
#include "BenchQt.h"
#include "GalleryFixture.h"
#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "QtPrompts.h"
#include "desktop/DesktopShellOpener.h"
#include "desktop/QtAppControl.h"
#include "desktop/QtWaitPump.h"
#include "devtools/DevToolsBrowserHost.h"
#include "sqlite/SqliteConnection.h"
#include "startup/NormalizeAddress.h"
#include "webengine/BrowserPictures.h"

using namespace tessaly;

namespace {

// GALLERY_SHOW_IMAGES and GALLERY_SHOW_PAIRS change the figures for a quick look.
const int kImages = envOr("GALLERY_SHOW_IMAGES", 1000);
const int kPairs = envOr("GALLERY_SHOW_PAIRS", 9);
const bool kMemory = envOr("GALLERY_SHOW_MEMORY", 0) != 0;
const int kRounds = envOr("GALLERY_SHOW_ROUNDS", 3);
const int kGalleriesPerRound = envOr("GALLERY_SHOW_GALLERIES", 30);

// A size line of /proc/self/status ("VmRSS", "RssAnon", ...) in MiB.
double statusMiB(const QByteArray& name) {
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

// The resident size of this process in MiB.
double residentMiB() { return statusMiB("VmRSS"); }

// What the resident size is made of: the heap and other private memory, mapped files, shared memory.
QByteArray residentParts() {
    return QString::asprintf("anonymous %.1f, files %.1f, shared %.1f", statusMiB("RssAnon"), statusMiB("RssFile"),
                             statusMiB("RssShmem"))
        .toUtf8();
}

// Waits for the next load event of `page`; the time from `start` to it, in ms (-1: none came).
struct LoadWatch {
    explicit LoadWatch(QWebEnginePage* page) {
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool ok) {
            finished = true;
            good = ok;
        });
    }
    void reset() { finished = good = false; }
    bool finished = false, good = false;
};

void blank(QWebEnginePage* page, LoadWatch& watch) {
    watch.reset();
    page->setUrl(QUrl("about:blank"));
    pumpUntil([&] { return watch.finished; }, 20000);
}

int imagesIn(QWebEnginePage* page) {
    int n = -1;
    bool done = false;
    page->runJavaScript("Array.from(document.images).filter(i => i.complete && i.naturalWidth > 0).length",
                        [&](const QVariant& v) {
                            n = v.toInt();
                            done = true;
                        });
    pumpUntil([&] { return done; }, 10000);
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the program starts
    registerBrowserPictureScheme();
    QApplication app(argc, argv);

    // The pictures: the fixture's eleven sizes and colours, drawn once.
    QList<QByteArray> pictures;
    for (int n = 1; n <= 11; ++n) pictures.append(test::fixturePicture(n));
    QByteArray tabPage = "<title>many</title><body onload=\"document.title='many loaded'\">";
    for (int i = 0; i < kImages; ++i) tabPage += "<img src=\"img/" + QByteArray::number(i) + ".png\">";

    std::atomic<int> pictureRequests{0};
    QThread serverThread;
    serverThread.start();
    QObject inThread;
    inThread.moveToThread(&serverThread);
    test::LoopbackHttpServer* server = nullptr;
    QString origin;
    QMetaObject::invokeMethod(
        &inThread,
        [&] {
            server = new test::LoopbackHttpServer;
            // The server lives in this process: a record of 1,000 requests a gallery would be
            // counted as the preview's growth. It counts the pictures it serves instead.
            server->keepRequests(false);
            server->setHandler([pictures, tabPage, &pictureRequests](const test::LoopbackHttpServer::Request& r,
                                                                     test::LoopbackHttpServer::Reply& reply) {
                if (r.path == "/many.html") {
                    reply.body = tabPage;
                    return true;
                }
                if (r.path.startsWith("/img/")) {
                    ++pictureRequests;
                    const int n = r.path.mid(5).split('.').first().toInt();
                    reply.contentType = "image/png";
                    reply.body = pictures[n % pictures.size()];
                    reply.headers["Cache-Control"] = "no-store";
                    return true;
                }
                return false;
            });
            origin = server->origin();
        },
        Qt::BlockingQueuedConnection);
    auto imageRequests = [&] { return pictureRequests.load(); };

    test::HeadlessChromium chromium({origin + "/many.html"});
    if (!chromium.started()) {
        std::fprintf(stderr, "Chromium did not start\n");
        return 1;
    }

    // The program's parts, as main() puts them together.
    QTemporaryDir programFolder;
    copyProgramResources(QStringLiteral(TESSALY_SOURCE_DIR "/resources/ship"), programFolder.path());
    SharedState state;
    state.AppPath = programFolder.path().toStdString();
    state.PageAddress = NormalizeAddress((origin + "/many.html").toStdString());
    // The album database: a finished gallery becomes the slideshow's image list there.
    state.AlbumConnection = SqliteConnection::openFile(programFolder.filePath("albums.db").toStdString());
    QtPrompts prompts;
    DesktopShellOpener shell;
    devtools::DevToolsBrowserHost host(
        devtools::parseDevToolsEndpoint(QString::number(chromium.port()), "bench"), prompts, shell);
    QtAppControl appControl;
    QtWaitPump pump;
    PreviewServices services{state, host, prompts, appControl, pump, shell};
    PreviewWindow window(services);
    window.showAndLoad();

    // The tab, loaded, is the window's browser.
    if (!pumpUntil(
            [&] {
                std::string key = state.PageAddress;
                lookUpBrowserWindow(host, key, state.CurrentBrowser);
                return state.CurrentBrowser && state.CurrentBrowser->LocationName() == "many loaded";
            },
            60000)) {
        std::fprintf(stderr, "the tab did not load\n");
        return 1;
    }

    QWebEngineView bare;
    bare.resize(window.previewView()->size());
    // A page based on a local folder may load remote pictures only with this setting; without it
    // the bare view would fetch none of the thumbnails and show an empty gallery.
    bare.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    bare.show();
    const QUrl base = QUrl::fromLocalFile(programFolder.path() + "/");

    QWebEnginePage* preview = window.previewView()->page();
    LoadWatch previewWatch(preview), bareWatch(bare.page());
    QAction* gallery = window.pagesMenu()->actions().at(0);

    std::string text;
    auto ours = [&] {
        blank(preview, previewWatch);
        previewWatch.reset();
        const int before = imageRequests();
        QElapsedTimer t;
        t.start();
        gallery->trigger();
        pumpUntil([&] { return previewWatch.finished; }, 60000);
        const double ms = t.nsecsElapsed() / 1e6;
        text = state.PageHtml;
        const int shown = imagesIn(preview), fetched = imageRequests() - before;
        if (shown != kImages || fetched != kImages)
            std::fprintf(stderr, "the preview showed %d and fetched %d of %d pictures\n", shown, fetched, kImages);
        return ms;
    };
    auto floor = [&] {
        blank(bare.page(), bareWatch);
        bareWatch.reset();
        const int before = imageRequests();
        QElapsedTimer t;
        t.start();
        bare.page()->setHtml(QString::fromStdString(text), base);
        pumpUntil([&] { return bareWatch.finished; }, 60000);
        const double ms = t.nsecsElapsed() / 1e6;
        const int shown = imagesIn(bare.page()), fetched = imageRequests() - before;
        if (shown != kImages || fetched != kImages)
            std::fprintf(stderr, "the bare view showed %d and fetched %d of %d pictures\n", shown, fetched, kImages);
        return ms;
    };

    if (kMemory) {
        std::vector<double> ratios;
        for (int round = 0; round < kRounds; ++round) {
            ours();
            const double first = residentMiB();
            const QByteArray firstParts = residentParts();
            for (int n = 1; n < kGalleriesPerRound; ++n) ours();
            const double last = residentMiB();
            ratios.push_back(last / first);
            std::printf("  round %d: after 1 gallery %.1f MiB (%s) | after %d %.1f MiB (%s) | %.3f\n", round + 1,
                        first, firstParts.constData(), kGalleriesPerRound, last, residentParts().constData(),
                        last / first);
            std::fflush(stdout);
        }
        const Summary r = summarize(ratios);
        std::printf("main-process memory after %d galleries of a %d-image tab / after 1, %d rounds: median %.3f "
                    "(min %.3f, max %.3f), goal <= 1.1  %s\n",
                    kGalleriesPerRound, kImages, kRounds, r.median, r.min, r.max, r.median <= 1.1 ? "ok" : "OVER");
        QMetaObject::invokeMethod(&inThread, [&] { delete server; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        return r.median <= 1.1 ? 0 : 1;
    }

    ours();  // warm-up of both sides, not counted
    floor();
    std::vector<double> a, b, ratios;
    for (int pair = 0; pair < kPairs; ++pair) {
        double x = 0, y = 0;
        if (pair % 2 == 0) {
            x = ours();
            y = floor();
        } else {
            y = floor();
            x = ours();
        }
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
        std::printf("  pair %d: menu to load event %7.1f ms | bare view %7.1f ms | %.2f\n", pair + 1, x, y, x / y);
        std::fflush(stdout);
    }
    const Summary r = summarize(ratios);
    std::printf("gallery of a %d-image tab: preview window median %.1f ms, bare QWebEngineView median %.1f ms\n",
                kImages, summarize(a).median, summarize(b).median);
    std::printf("ratio preview / bare view, %d pairs: median %.2f (min %.2f, max %.2f), goal <= 1.3  %s\n", kPairs,
                r.median, r.min, r.max, r.median <= 1.3 ? "ok" : "OVER");

    QMetaObject::invokeMethod(&inThread, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return r.median <= 1.3 ? 0 : 1;
}
