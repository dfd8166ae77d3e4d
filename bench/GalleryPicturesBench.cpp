// How long the preview window takes to show the gallery of a browser tab fully (every picture
// loaded and decoded) when the pictures come from the person's browser, against:
//
//  - network: the same window showing the same gallery as before pictures came from the browser:
//    the gallery built the same way and written into the preview, whose engine fetches every
//    picture again from the site. Goal: ours at most 0.3x.
//  - cached: a bare QWebEngineView (a profile of its own, in the same process) that loads the same
//    text from a file with every picture already in its HTTP cache: the least this engine takes
//    to lay out and decode the gallery. Goal: ours at most 1.2x.
//  - 10,000: ours for a tab of 10,000 pictures against ours for the tab of 1,000. Goal: at most 11x.
//
// Two more sides, printed without a goal, show where the time against the cached view goes.
// Both are a bare view of a profile of its own whose scheme handler holds every picture file in
// memory before the page loads:
//  - redirected: the same text, each picture request turned to that scheme by an interceptor, as
//    ours turns it: the least any means that answers the page's own picture addresses with an
//    interceptor's redirect can take;
//  - named: a copy of the text whose picture addresses name that scheme directly (a different
//    text, so not a way open to the gallery): what answering from memory costs without the
//    redirect.
//
// The linked browser is a real headless Chromium, reached over its DevTools port, that has loaded
// each tab (two browsers, one tab each). The pictures come from a loopback server on a thread of
// its own that answers each picture after 50 ms, as a distant site does; it lets Chromium and the
// bare view keep them (max-age) and tells the preview's engine not to (no-store), so that the
// network side fetches every picture every time, as a first look at a page does. Every side
// leaves the previous page for about:blank first, and is timed to the moment a script run at its
// load event has decoded every picture. One round times the four sides one after the other, in
// the reverse order every second round; each ratio is taken within its round, and its median is
// printed with its smallest and largest.
//
// GALLERY_PICTURES_IMAGES (1000), GALLERY_PICTURES_LARGE (10000) and GALLERY_PICTURES_ROUNDS (5)
// change the figures for a quick look.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QBuffer>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <algorithm>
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
#include "startup/NormalizeAddress.h"
#include "webengine/BrowserPictures.h"

using namespace tessaly;

namespace {

const int kImages = envOr("GALLERY_PICTURES_IMAGES", 1000);
const int kLarge = envOr("GALLERY_PICTURES_LARGE", 10000);
const int kRounds = envOr("GALLERY_PICTURES_ROUNDS", 5);
constexpr int kDelayMs = 50;
// What the bare view's profile adds to its user agent: the server lets it keep the pictures.
constexpr char kCachedAgent[] = "tessaly-bench-cached";

// The scheme of the two floors that answer from memory.
constexpr char kMemoryScheme[] = "bench-picture";

// Turns the server's picture requests to the memory scheme.
class ToMemory : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QUrl url = info.requestUrl();
        if (url.scheme() == "http" && url.path().startsWith("/img/"))
            info.redirect(QUrl(QString(kMemoryScheme) + "://pic" + url.path()));
    }
};

// Answers /img/N.png from the picture files held in memory.
class FromMemory : public QWebEngineUrlSchemeHandler {
public:
    explicit FromMemory(const QList<QByteArray>& pictures) : m_pictures(pictures) {}
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        const int n = job->requestUrl().path().mid(5).split('.').first().toInt();
        auto* buffer = new QBuffer(job);
        buffer->setData(m_pictures[n % m_pictures.size()]);
        buffer->open(QIODevice::ReadOnly);
        job->reply("image/png", buffer);
    }

private:
    const QList<QByteArray>& m_pictures;
};

// The page's load event, then every picture of the server decoded: the title then says how many.
struct ShownWatch {
    ShownWatch(QWebEnginePage* page, QString origin) : m_page(page), m_origin(std::move(origin)) {
        QObject::connect(page, &QWebEnginePage::loadFinished, page, [this](bool) {
            if (!armed) return;
            m_page->runJavaScript(
                "(() => { const own = Array.from(document.images).filter(i => i.src.startsWith('" + m_origin +
                "/img/')); Promise.all(own.map(i => i.decode().catch(() => null))).then(() => { document.title = "
                "'decoded ' + own.filter(i => i.naturalWidth > 0).length; }); })()");
        });
        QObject::connect(page, &QWebEnginePage::titleChanged, page, [this](const QString& title) {
            if (armed && title.startsWith("decoded ")) {
                decoded = title.mid(8).toInt();
                armed = false;
            }
        });
    }
    void blank() {
        armed = false;
        bool done = false;
        auto c = QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [&](bool) { done = true; });
        m_page->setUrl(QUrl("about:blank"));
        pumpUntil([&] { return done; }, 20000);
        QObject::disconnect(c);
        decoded = -1;
        armed = true;
    }
    bool finished() const { return !armed; }

    QWebEnginePage* m_page;
    QString m_origin;
    bool armed = false;
    int decoded = -1;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);  // as the program starts
    registerBrowserPictureScheme();
    QWebEngineUrlScheme memoryScheme(kMemoryScheme);
    memoryScheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    memoryScheme.setFlags(QWebEngineUrlScheme::SecureScheme);
    QWebEngineUrlScheme::registerScheme(memoryScheme);
    QApplication app(argc, argv);

    QList<QByteArray> pictures;
    for (int n = 1; n <= 11; ++n) pictures.append(test::fixturePicture(n));
    auto tabPage = [](int count) {
        QByteArray page = "<title>many</title><body onload=\"document.title='many loaded'\">";
        for (int i = 0; i < count; ++i) page += "<img src=\"img/" + QByteArray::number(i) + ".png\">";
        return page;
    };
    const QByteArray smallPage = tabPage(kImages), largePage = tabPage(kLarge);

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
            server->setHandler([&](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
                if (r.path == "/small.html" || r.path == "/large.html") {
                    reply.body = r.path == "/small.html" ? smallPage : largePage;
                    return true;
                }
                if (!r.path.startsWith("/img/")) return false;
                const int n = r.path.mid(5).split('.').first().toInt();
                reply.contentType = "image/png";
                reply.body = pictures[n % pictures.size()];
                reply.holdMs = kDelayMs;
                const QByteArray agent = r.headers.value("user-agent");
                const bool preview = agent.contains("QtWebEngine") && !agent.contains(kCachedAgent);
                reply.headers["Cache-Control"] = preview ? "no-store" : "max-age=3600";
                return true;
            });
            origin = server->origin();
        },
        Qt::BlockingQueuedConnection);
    auto imageRequests = [&] {
        int n = 0;
        QMetaObject::invokeMethod(
            &inThread, [&] { n = static_cast<int>(server->requestsTo("/img/").size()); },
            Qt::BlockingQueuedConnection);
        return n;
    };

    QElapsedTimer setup;
    setup.start();
    test::HeadlessChromium small({origin + "/small.html"});
    test::HeadlessChromium large({origin + "/large.html"});
    if (!small.started() || !large.started()) {
        std::fprintf(stderr, "Chromium did not start\n");
        return 1;
    }

    QTemporaryDir programFolder;
    copyProgramResources(QStringLiteral(TESSALY_SOURCE_DIR "/resources/ship"), programFolder.path());
    SharedState state;
    state.AppPath = programFolder.path().toStdString();
    NoPrompts prompts;
    DesktopShellOpener shell;
    devtools::DevToolsBrowserHost smallHost(devtools::parseDevToolsEndpoint(QString::number(small.port()), "bench"),
                                            prompts, shell);
    devtools::DevToolsBrowserHost largeHost(devtools::parseDevToolsEndpoint(QString::number(large.port()), "bench"),
                                            prompts, shell);
    QtAppControl appControl;
    QtWaitPump pump;
    PreviewServices services{state, smallHost, prompts, appControl, pump, shell};
    PreviewWindow window(services);
    window.showAndLoad();

    // Each tab, loaded with all its pictures.
    auto tabOf = [&](devtools::DevToolsBrowserHost& host, const char* path) {
        std::shared_ptr<BrowserWindow> tab;
        pumpUntil(
            [&] {
                std::string key = NormalizeAddress((origin + path).toStdString());
                lookUpBrowserWindow(host, key, tab);
                return tab && tab->LocationName() == "many loaded";
            },
            600000);
        return tab;
    };
    const std::shared_ptr<BrowserWindow> smallTab = tabOf(smallHost, "/small.html");
    const std::shared_ptr<BrowserWindow> largeTab = tabOf(largeHost, "/large.html");
    if (!smallTab || !largeTab) {
        std::fprintf(stderr, "the tabs did not load\n");
        return 1;
    }
    std::printf("the two tabs loaded in %.1f s\n", setup.elapsed() / 1000.0);

    QWebEngineProfile bareProfile;  // off the record: its cache lives in memory
    bareProfile.setHttpUserAgent(bareProfile.httpUserAgent() + " " + kCachedAgent);
    QWebEnginePage barePage(&bareProfile);
    QWebEngineView bare;
    bare.setPage(&barePage);
    bare.resize(window.previewView()->size());
    bare.settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    bare.show();

    ToMemory toMemory;  // made before the profile that uses them, gone after it
    FromMemory fromMemory(pictures);
    QWebEngineProfile memoryProfile;
    memoryProfile.setUrlRequestInterceptor(&toMemory);
    memoryProfile.installUrlSchemeHandler(kMemoryScheme, &fromMemory);
    QWebEnginePage redirectedPage(&memoryProfile), namedPage(&memoryProfile);
    QWebEngineView redirectedView, namedView;
    redirectedView.setPage(&redirectedPage);
    namedView.setPage(&namedPage);
    for (QWebEngineView* view : {&redirectedView, &namedView}) {
        view->resize(window.previewView()->size());
        view->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
        view->show();
    }

    QWebEnginePage* preview = window.previewView()->page();
    ShownWatch previewWatch(preview, origin), bareWatch(&barePage, origin), redirectedWatch(&redirectedPage, origin),
        namedWatch(&namedPage, QString(kMemoryScheme) + "://pic");
    QAction* gallery = window.pagesMenu()->actions().at(0);
    QTemporaryDir textFolder;
    const QString textFile = textFolder.filePath("gallery.html");
    const QString namedFile = textFolder.filePath("named.html");
    const QByteArray baseTag =
        "<base href=\"" + QUrl::fromLocalFile(programFolder.path() + "/").toString(QUrl::FullyEncoded).toUtf8() + "\">";

    auto waitShown = [&](ShownWatch& watch, const QElapsedTimer& t, int count, const char* side) {
        pumpUntil([&] { return watch.finished(); }, 600000);
        const double ms = t.nsecsElapsed() / 1e6;
        if (watch.decoded != count) std::fprintf(stderr, "%s: %d of %d pictures decoded\n", side, watch.decoded, count);
        return ms;
    };
    // The gallery of `tab` from the menu, its pictures from the browser. `built`: when the preview
    // started loading the gallery text, its build done.
    std::vector<double> built;
    auto ours = [&](const std::shared_ptr<BrowserWindow>& tab, int count) {
        state.CurrentBrowser = tab;
        previewWatch.blank();
        const int before = imageRequests();
        QElapsedTimer t;
        t.start();
        auto c = QObject::connect(preview, &QWebEnginePage::loadStarted, preview,
                                  [&] {
                                      if (count == kImages) built.push_back(t.nsecsElapsed() / 1e6);
                                  });
        gallery->trigger();
        const double ms = waitShown(previewWatch, t, count, "ours");
        QObject::disconnect(c);
        if (const int fetched = imageRequests() - before; fetched != 0)
            std::fprintf(stderr, "ours: %d pictures came from the site\n", fetched);
        return ms;
    };
    // The same gallery as it was shown before: built the same way, written into the preview, every
    // picture fetched by the preview's engine.
    auto network = [&] {
        state.CurrentBrowser = smallTab;
        previewWatch.blank();
        const int before = imageRequests();
        QElapsedTimer t;
        t.start();
        window.logic().CreateImagePreview();
        auto document = window.previewBrowser().Document();
        document->clear();
        document->write(state.PageHtml);
        document->close();
        const double ms = waitShown(previewWatch, t, kImages, "network");
        if (const int fetched = imageRequests() - before; fetched != kImages)
            std::fprintf(stderr, "network: %d of %d pictures came from the site\n", fetched, kImages);
        return ms;
    };
    std::string smallText;
    auto cached = [&] {
        bareWatch.blank();
        QElapsedTimer t;
        t.start();
        QFile file(textFile);
        if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF" + baseTag) < 0 ||
            file.write(smallText.data(), static_cast<qint64>(smallText.size())) < 0)
            std::fprintf(stderr, "the text could not be written\n");
        file.close();
        barePage.load(QUrl::fromLocalFile(textFile));
        return waitShown(bareWatch, t, kImages, "cached");
    };

    auto fromMemorySide = [&](QWebEnginePage& page, ShownWatch& watch, const QString& file, const char* side) {
        watch.blank();
        QElapsedTimer t;
        t.start();
        page.load(QUrl::fromLocalFile(file));
        return waitShown(watch, t, kImages, side);
    };
    auto redirected = [&] { return fromMemorySide(redirectedPage, redirectedWatch, textFile, "redirected"); };
    auto named = [&] { return fromMemorySide(namedPage, namedWatch, namedFile, "named"); };

    // Warm-up, not counted: each side once; the bare view's cache fills.
    ours(smallTab, kImages);
    smallText = state.PageHtml;
    {
        QFile file(namedFile);
        const QByteArray text = QByteArray::fromStdString(smallText).replace(
            (origin + "/img/").toUtf8(), QByteArray(kMemoryScheme) + "://pic/img/");
        if (!file.open(QIODevice::WriteOnly) || file.write("\xEF\xBB\xBF" + baseTag + text) < 0)
            std::fprintf(stderr, "the named text could not be written\n");
    }
    cached();
    const int before = imageRequests();
    cached();
    if (imageRequests() != before) std::fprintf(stderr, "the bare view's cache did not keep the pictures\n");
    network();
    ours(largeTab, kLarge);
    redirected();
    named();

    std::vector<double> vsNetwork, vsCached, vsLarge, oursSmall, redirectedVsCached, namedVsCached, vsRedirected;
    for (int round = 0; round < kRounds; ++round) {
        double o = 0, n = 0, c = 0, l = 0, r = 0, m = 0;
        std::vector<std::function<void()>> sides = {[&] { o = ours(smallTab, kImages); }, [&] { n = network(); },
                                                    [&] { r = redirected(); },
                                                    [&] { c = cached(); },
                                                    [&] { m = named(); },
                                                    [&] { l = ours(largeTab, kLarge); }};
        if (round % 2 == 1) std::reverse(sides.begin(), sides.end());
        for (auto& side : sides) side();
        oursSmall.push_back(o);
        vsNetwork.push_back(o / n);
        vsCached.push_back(o / c);
        vsLarge.push_back(l / o);
        redirectedVsCached.push_back(r / c);
        namedVsCached.push_back(m / c);
        vsRedirected.push_back(o / r);
        std::printf("  round %d: ours %7.1f ms | network %7.1f ms | cached bare view %7.1f ms | redirected %7.1f ms | "
                    "named %7.1f ms | ours, %d pictures %8.1f ms\n",
                    round + 1, o, n, c, r, m, kLarge, l);
        std::fflush(stdout);
    }
    const Summary a = summarize(vsNetwork), b = summarize(vsCached), c = summarize(vsLarge);
    std::printf("gallery of a %d-picture tab fully shown, pictures from the browser: median %.1f ms (of which the "
                "gallery's build, as before, median %.1f ms)\n",
                kImages, summarize(oursSmall).median, summarize(built).median);
    std::printf("ours / the engine fetching every picture again, %d rounds: median %.2f (min %.2f, max %.2f), goal "
                "<= 0.3  %s\n",
                kRounds, a.median, a.min, a.max, a.median <= 0.3 ? "ok" : "OVER");
    std::printf("ours / a bare view with every picture cached, %d rounds: median %.2f (min %.2f, max %.2f), goal "
                "<= 1.2  %s\n",
                kRounds, b.median, b.min, b.max, b.median <= 1.2 ? "ok" : "OVER");
    const Summary rc = summarize(redirectedVsCached), nc = summarize(namedVsCached), orr = summarize(vsRedirected);
    std::printf("from memory, redirected as ours is / the cached bare view: median %.2f (min %.2f, max %.2f)\n",
                rc.median, rc.min, rc.max);
    std::printf("from memory, named directly / the cached bare view: median %.2f (min %.2f, max %.2f)\n", nc.median,
                nc.min, nc.max);
    std::printf("ours / from memory, redirected as ours is: median %.2f (min %.2f, max %.2f)\n", orr.median, orr.min,
                orr.max);
    std::printf("ours, %d pictures / %d pictures, %d rounds: median %.2f (min %.2f, max %.2f), goal <= 11  %s\n",
                kLarge, kImages, kRounds, c.median, c.min, c.max, c.median <= 11 ? "ok" : "OVER");

    QMetaObject::invokeMethod(&inThread, [&] { delete server; }, Qt::BlockingQueuedConnection);
    serverThread.quit();
    serverThread.wait();
    return a.median <= 0.3 && b.median <= 1.2 && c.median <= 11 ? 0 : 1;
}
