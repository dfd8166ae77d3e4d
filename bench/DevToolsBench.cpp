// How much the browser host adds to the browser's own round trips, as ratios:
//  - reading the images of a 1,000-image page (src, fileSize, height, width of each) against one
//    Runtime.evaluate round trip that returns the same data (target: at most 1.5x);
//  - FindBrowserWindow over 50 open tabs against one /json/list request (target: at most 2x).
// Runs a headless Chromium and a loopback server of its own.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "browser_host/DocumentScripts.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "devtools/DevToolsTransport.h"
#include "startup/NormalizeAddress.h"

using namespace tessaly;
using namespace tessaly::devtools;

namespace {

class NoPrompts : public Prompts {
public:
    MsgAnswer messageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

class NoShell : public ShellOpener {
public:
    bool open(const std::string&) override { return false; }
};

void pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

double elapsedMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Runs `ours` and `baseline` alternately `runs` times (after a warm-up of each) and prints their
// median times and the median of the per-pair ratios. Pairs taken close together keep the
// ratio steady on a machine whose load changes from second to second.
void compare(const char* what, const std::function<void()>& ours, const char* baselineName,
             const std::function<void()>& baseline, int runs, double target,
             const std::function<void()>& prepare = [] {}) {
    ours();
    baseline();
    std::vector<double> a, b, ratios;
    for (int i = 0; i < runs; ++i) {
        prepare();
        a.push_back(elapsedMs(ours));
        b.push_back(elapsedMs(baseline));
        ratios.push_back(a.back() / b.back());
    }
    const double ratio = median(ratios);
    std::printf("%-32s %7.2f ms | %-34s %7.2f ms | ratio %5.2f (target <= %.1f) %s\n", what, median(a), baselineName,
                median(b), ratio, target, ratio <= target ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::LoopbackHttpServer server;
    server.setHandler([](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        if (r.path == "/many.html") {
            reply.body = "<title>many</title><body onload=\"document.title='many loaded'\">";
            for (int i = 0; i < 1000; ++i) reply.body += "<img src=\"img/" + QByteArray::number(i) + ".png\">";
            return true;
        }
        if (r.path.startsWith("/img/")) {
            static const QByteArray png = QByteArray::fromBase64(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
            reply.contentType = "image/png";
            reply.body = png;
            return true;
        }
        if (r.path.startsWith("/tab")) {
            reply.body = "<title>" + r.path + "</title><p>tab</p>";
            return true;
        }
        return false;
    });
    test::HeadlessChromium chromium({server.origin() + "/many.html"});
    if (!chromium.started()) {
        std::fprintf(stderr, "Chromium did not start\n");
        return 1;
    }
    const DevToolsEndpoint endpoint = parseDevToolsEndpoint(QString::number(chromium.port()), "bench");
    NoPrompts prompts;
    NoShell shell;
    DevToolsBrowserHost host(endpoint, prompts, shell);
    auto raw = DevToolsLink::connect(endpoint, 5000);

    // The 1,000-image page, loaded.
    const std::string manyUrl = (server.origin() + "/many.html").toStdString();
    std::shared_ptr<BrowserWindow> many;
    pumpUntil(
        [&] {
            std::string key = NormalizeAddress(manyUrl);
            LookUpBrowserWindow(host, key, many);
            return many && many->LocationName() == "many loaded";
        },
        60000);
    if (!many) {
        std::fprintf(stderr, "the image page did not load\n");
        return 1;
    }
    QString manyId;
    for (const TargetInfo& t : raw->targets(5000))
        if (t.url.toStdString() == manyUrl) manyId = t.id;
    const QString session = raw->session(manyId, 5000);
    const QString script = QString::fromStdString(ElementReadScript(CollectionKind::Images));

    long long checksum = 0;
    auto readImages = [&] {
        auto images = many->Document()->images();
        const int n = images->length();
        for (int i = 0; i < n; ++i) {
            auto e = images->item(i);
            checksum += static_cast<long long>(e->src().size() + e->fileSize().size()) + e->height() + e->width();
        }
    };
    auto oneEvaluate = [&] {
        const QJsonObject r = raw->call({"Runtime.evaluate", evaluateParams(script), session}, 10000);
        checksum += evaluationValue(r).toString().size();
    };
    {
        auto images = many->Document()->images();
        int sized = 0;
        for (int i = 0; i < images->length(); ++i) sized += images->item(i)->fileSize().empty() ? 0 : 1;
        std::printf("1,000-image page: %d images, %d with a file size\n", images->length(), sized);
    }
    compare("images of a 1,000-image page", readImages, "one Runtime.evaluate (same data)", oneEvaluate, 25, 1.5);
    // The first read after the page (re)loads also asks the browser for its resource tree.
    auto reload = [&] {
        raw->call({"Page.reload", {}, session}, 10000);
        pumpUntil([&] { return many->LocationName() != "many loaded"; }, 10000);
        pumpUntil([&] { return many->LocationName() == "many loaded"; }, 60000);
    };
    compare("first read after the page loads", readImages, "one Runtime.evaluate (same data)", oneEvaluate, 7, 1.5,
            reload);

    // 50 tabs, the page looked for in the last one.
    for (int i = 1; i < 50; ++i)
        raw->call({"Target.createTarget", {{"url", server.origin() + "/tab" + QString::number(i) + ".html"}}, {}}, 10000);
    pumpUntil([&] { return server.requestsTo("/tab").size() >= 49; }, 60000);
    int tabs = 0;
    for (const TargetInfo& t : raw->targets(5000)) tabs += isWebPageTarget(t) ? 1 : 0;
    const std::string lastKey = NormalizeAddress((server.origin() + "/tab49.html").toStdString());
    auto find = [&] {
        std::string target = lastKey;
        std::shared_ptr<BrowserWindow> current;
        LookUpBrowserWindow(host, target, current);
        checksum += current ? 1 : 0;
    };
    const QUrl list("http://127.0.0.1:" + QString::number(chromium.port()) + "/json/list");
    auto jsonList = [&] { checksum += httpGet(list, 10000).size(); };
    std::printf("tabs open: %d\n", tabs);
    compare("FindBrowserWindow over 50 tabs", find, "one /json/list request", jsonList, 40, 2.0);
    std::printf("(checksum %lld)\n", checksum);
    return 0;
}
