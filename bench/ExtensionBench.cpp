// How much the Tessaly extension adds, as ratios, in a real Chromium shown on the X display (run
// under xvfb-run; it needs xdotool). Each ratio is taken over pairs timed one right after the
// other, after a warm-up of each side, the order swapped every pair (even pair counts, so each
// order has as many pairs); min, median and max of the per-pair ratios are printed and the
// target is judged on the median:
//  - from the keyboard shortcut in the browser to Tessaly's window shown, against starting
//    `tessaly "ADDRESS IV"` from a shell for the same tab (target: at most 1.3x). The harness's
//    own work is not timed: finding, raising, clicking and focusing the browser window comes
//    before the clock, and the clock starts when the xdotool that sends the keys has ended (it
//    sends them without pauses and ends once the X server has them), which is when a person's
//    key press would have reached the X server;
//  - the gallery of a 3,000-image tab built through the extension against the same gallery built
//    through the DevTools host of the same browser (target: at most 1.5x);
//  - reading the images of that tab (src, fileSize, height, width of each) through the
//    extension against one Runtime.evaluate in the same browser that returns the same data
//    (target: at most 1.5x).
// Runs its own browser, loopback server and temporary HOME.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"
#include "BenchQt.h"
#include "ExtensionBrowser.h"
#include "LoopbackHttpServer.h"
#include "NativeRelay.h"
#include "browser_host/DocumentScripts.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "devtools/DevToolsTransport.h"
#include "extension/BrowserLink.h"
#include "extension/ExtensionBrowserHost.h"
#include "extension/ExtensionTransport.h"
#include "gallery/GalleryBuilder.h"
#include "shared/WaitPump.h"
#include "startup/NormalizeAddress.h"
#include "support/GuiHelpers.h"

using namespace tessaly;

namespace {

// Pairs of `ours` and `baseline` (after a warm-up of each), the order swapped every other pair so
// that neither always runs on a browser the other has just warmed; prints min, median and max of
// the per-pair ratios.
void comparePairs(const char* what, const std::function<double()>& ours, const char* baselineName,
                  const std::function<double()>& baseline, int pairs, double target) {
    ours();
    baseline();
    std::vector<double> a, b, ratios;
    for (int i = 0; i < pairs; ++i) {
        double x, y;
        if (i % 2 == 0) {
            x = ours();
            y = baseline();
        } else {
            y = baseline();
            x = ours();
        }
        a.push_back(x);
        b.push_back(y);
        ratios.push_back(x / y);
    }
    const Summary r = summarize(ratios);
    std::printf("%s: %.1f ms | %s: %.1f ms (medians)\n  ratio min %.2f median %.2f max %.2f over %d pairs "
                "(target median <= %.1f) %s\n",
                what, summarize(a).median, baselineName, summarize(b).median, r.min, r.median, r.max, pairs, target,
                r.median <= target ? "ok" : "OVER");
    std::fflush(stdout);
}

class NoPump : public WaitPump {
public:
    void sleepAndPump(std::chrono::milliseconds) override { QCoreApplication::processEvents(); }
};

double timed(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

void stop(qint64 pid) {
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
}

}  // namespace

constexpr int kImages = 3000;

int main(int argc, char** argv) {
    if (test::isNativeMessagingLaunch(argc, argv)) return test::relayNativeMessaging();
    QApplication app(argc, argv);
    test::LoopbackHttpServer server;
    server.setHandler([](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        if (r.path == "/many.html") {
            // The page keeps the timing of all its images (the default buffer holds 250), so one
            // script call can give every size.
            // Nothing in the page raises its resource-timing buffer: the extension keeps every entry.
            reply.body = "<title>many</title><body onload=\"document.title='many loaded'\">";
            for (int i = 0; i < kImages; ++i) reply.body += "<img src=\"img/" + QByteArray::number(i) + ".png\">";
            return true;
        }
        if (r.path.startsWith("/img/")) {
            static const QByteArray png = QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
            reply.contentType = "image/png";
            reply.body = png;
            return true;
        }
        return false;
    });
    QTemporaryDir home;
    QDir(home.path()).mkpath(".config/chromium");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.remove("XDG_CONFIG_HOME");
    test::runToEnd(TESSALY_PROGRAM, {"--install-browser-link"}, env);
    const QString manifest = home.filePath(".config/chromium/NativeMessagingHosts/org.tessaly.tessaly.json");
    const QString report = home.filePath("report.txt");
    const QString relayPath = home.filePath("relay.sock");
    const QString many = server.origin() + "/many.html";

    test::ExtensionBrowser browser(test::BrowserKind::Chromium, home.path());
    const QMap<QString, QString> programEnv = {{"TESSALY_SITE_ROOT", "http://127.0.0.1:9"},
                                               {"TESSALY_ALBUM_DB", home.filePath("albums.db")},
                                               {"QTWEBENGINE_DISABLE_SANDBOX", "1"},
                                               {"QT_QPA_PLATFORM", "xcb"}};
    QMap<QString, QString> browserEnv = programEnv;
    browserEnv.insert("TESSALY_LINK_REPORT", report);
    browserEnv.insert("TESSALY_TEST_RELAY", relayPath);
    if (!browser.start({many}, browserEnv)) {
        std::fprintf(stderr, "Chromium did not start\n");
        return 1;
    }
    test::pumpUntil([&] { return server.requestsTo("/img/").size() >= kImages; }, 90000);
    test::pumpFor(2000);

    // From the shortcut to the window, against a start from a shell.
    auto waitReport = [](const QString& path) { return test::pumpUntil([&] { return QFile::exists(path); }, 30000); };
    auto byShortcut = [&] {
        for (const char* suffix : {"", ".pid", ".status", ".pages"}) QFile::remove(report + suffix);
        if (!browser.focusPage()) std::fprintf(stderr, "the browser window does not show\n");
        browser.sendShortcut(true);
        const double ms = timed([&] { waitReport(report); });
        test::pumpUntil([&] { return QFile::exists(report + ".pid"); }, 10000);
        QFile pid(report + ".pid");
        if (pid.open(QIODevice::ReadOnly)) stop(pid.readAll().trimmed().toLongLong());
        test::pumpFor(300);
        return ms;
    };
    const QString shellReport = home.filePath("shell-report.txt");
    auto fromShell = [&] {
        QFile::remove(shellReport);
        QProcess p;
        QProcessEnvironment e = env;
        for (auto it = programEnv.begin(); it != programEnv.end(); ++it) e.insert(it.key(), it.value());
        e.insert("TESSALY_LINK_REPORT", shellReport);
        p.setProcessEnvironment(e);
        const double ms = timed([&] {
            p.start(TESSALY_PROGRAM, {"--devtools=127.0.0.1:" + QString::number(browser.devToolsPort()), many + " IV"});
            waitReport(shellReport);
        });
        p.kill();
        p.waitForFinished(5000);
        test::pumpFor(300);
        return ms;
    };
    comparePairs("shortcut to Tessaly's window", byShortcut, "tessaly \"ADDRESS IV\" from a shell", fromShell, 8, 1.3);

    // Reading the images through the extension, with the host in this process.
    test::RelaySocket relay(relayPath);
    {
        QFile m(manifest);
        m.open(QIODevice::WriteOnly);
        m.write(extension::hostManifest(extension::NativeLaunch::Family::Chromium, QCoreApplication::applicationFilePath()));
    }
    int fd = -1;
    for (int attempt = 0; attempt < 4 && fd < 0; ++attempt) {
        browser.pressShortcut();
        fd = relay.accept(15000);
    }
    if (fd < 0) {
        std::fprintf(stderr, "the extension did not connect\n");
        return 1;
    }
    extension::ExtensionTransport transport(fd, fd);
    const extension::StartRequest start = transport.readStart(10000);
    NoPrompts prompts;
    NoShell shell;
    extension::ExtensionBrowserHost host(transport, extension::browserLabel(start, false), prompts, shell);
    std::string key = NormalizeAddress(many.toStdString());
    std::shared_ptr<BrowserWindow> window;
    lookUpBrowserWindow(host, key, window);
    if (!window) {
        std::fprintf(stderr, "the image page is not among the tabs\n");
        return 1;
    }
    auto raw = devtools::DevToolsLink::connect(
        devtools::parseDevToolsEndpoint(QString::number(browser.devToolsPort()), "bench"), 5000);
    QString targetId;
    for (const devtools::TargetInfo& t : raw->targets(5000))
        if (t.url == many && t.type == "page") targetId = t.id;
    const QString session = raw->session(targetId, 5000);
    const QString script = QString::fromStdString(elementReadScript(CollectionKind::Images));

    long long checksum = 0;
    int sized = 0;
    auto readImages = [&] {
        return timed([&] {
            auto images = window->Document()->images();
            const int n = images->length();
            sized = 0;
            for (int i = 0; i < n; ++i) {
                auto e = images->item(i);
                sized += e->fileSize().empty() ? 0 : 1;
                checksum += static_cast<long long>(e->src().size() + e->fileSize().size()) + e->height() + e->width();
            }
        });
    };
    auto oneEvaluate = [&] {
        return timed([&] {
            const QJsonObject r = raw->call({"Runtime.evaluate", devtools::evaluateParams(script), session}, 10000);
            checksum += devtools::evaluationValue(r).toString().size();
        });
    };
    readImages();
    std::printf("3,000-image tab: %d images with a file size\n", sized);

    // The gallery, through the extension and through the DevTools host of the same browser.
    devtools::DevToolsBrowserHost devToolsHost(
        devtools::parseDevToolsEndpoint(QString::number(browser.devToolsPort()), "bench"), prompts, shell);
    std::shared_ptr<BrowserWindow> devToolsWindow;
    std::string devToolsKey = NormalizeAddress(many.toStdString());
    lookUpBrowserWindow(devToolsHost, devToolsKey, devToolsWindow);
    if (!devToolsWindow) {
        std::fprintf(stderr, "the DevTools host does not see the image page\n");
        return 1;
    }
    SharedState state;
    NoPump pump;
    GalleryBuilder builder(GalleryServices{state, prompts, pump, std::chrono::milliseconds(30000), home.path().toStdString(),
                                           false, ".", {}});
    std::size_t galleryChars = 0;
    auto galleryThrough = [&](BrowserWindow& w) {
        return timed([&] {
            if (!builder.buildFrom(w)) std::fprintf(stderr, "no gallery built\n");
            galleryChars = state.PageHtml.size();
        });
    };
    comparePairs("gallery of a 3,000-image tab through the extension", [&] { return galleryThrough(*window); },
                 "through DevTools", [&] { return galleryThrough(*devToolsWindow); }, 12, 1.5);
    std::printf("(gallery %zu characters)\n", galleryChars);
    comparePairs("images of a 3,000-image tab through the extension", readImages, "one Runtime.evaluate (same data)",
                 oneEvaluate, 26, 1.5);
    std::printf("(checksum %lld)\n", checksum);
    return 0;
}
