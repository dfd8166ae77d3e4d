// How much the browser host adds to the browser's own round trips, as ratios. Each floor is what
// an independent, minimal client (a bare QWebSocket or QNetworkAccessManager written here, none
// of the program's transport) needs to get the same data from the same browser, so it is the least
// any host can take:
//  - first read of a 1,000-image page's images (src, fileSize, height, width of each), as a
//    gallery reads them (one snapshot), in a tab that has just loaded and was never read before,
//    against one Runtime.evaluate of the same script and one Page.getResourceTree sent together
//    over a bare WebSocket to a tab just as new (goal: at most 1.5x): the page times at most 250
//    of its resources, so the evaluation alone knows the file sizes of only as many images, and
//    the tree holds the rest. Every pair opens two new tabs of the page on new addresses, one for
//    each side, so the host has nothing cached and both sides pay a page's first evaluation;
//  - a later read of the same page against the same evaluate (goal: at most 1.5x);
//  - FindBrowserWindow over 50 open tabs against one Target.getTargets round trip on a bare
//    WebSocket to the browser that is already open, as the host's own link is (goal: at most 2x):
//    the list of targets is what any lookup has to ask for, and the host asks it the same way.
// The two sides of each ratio are timed in pairs, one right after the other, the order swapped
// every pair; the median of the per-pair ratios is printed with its smallest and largest.
// Runs a headless Chromium and a loopback server of its own.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "BenchFigures.h"
#include "BenchQt.h"
#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "browser_host/DocumentScripts.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsEndpoint.h"
#include "devtools/DevToolsProtocol.h"
#include "startup/NormalizeAddress.h"

using namespace tessaly;

namespace {

double elapsedMs(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return t.nsecsElapsed() / 1e6;
}

// The independent client: plain HTTP GETs and bare WebSockets (one per tab, one to the browser),
// nothing else.
QByteArray httpGet(QNetworkAccessManager& net, const QUrl& url) {
    QNetworkReply* reply = net.get(QNetworkRequest(url));
    pumpUntil([&] { return reply->isFinished(); }, 10000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

QByteArray httpPut(QNetworkAccessManager& net, const QUrl& url) {
    QNetworkReply* reply = net.put(QNetworkRequest(url), QByteArray());
    pumpUntil([&] { return reply->isFinished(); }, 10000);
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return body;
}

class TabSocket {
public:
    explicit TabSocket(const QString& url) {
        // A reply starts with its id; the rest of the text is left unread, as a minimal client would.
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& m) {
            static const QString start = QStringLiteral("{\"id\":");
            if (!m.startsWith(start)) return;
            qsizetype end = start.size();
            while (end < m.size() && m.at(end).isDigit()) ++end;
            m_replies.insert(QStringView(m).mid(start.size(), end - start.size()).toInt(), m);
        });
        m_socket.open(QUrl(url));
        pumpUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10000);
    }
    // Sends one command and waits for its reply; returns the reply text.
    QString call(const QString& method, const QJsonObject& params) { return callTogether({{method, params}}).front(); }
    // Sends several commands at once and waits for all their replies; returns the replies' texts.
    QStringList callTogether(const std::vector<std::pair<QString, QJsonObject>>& commands) {
        m_replies.clear();
        const int first = m_id + 1;
        for (const auto& [method, params] : commands)
            m_socket.sendTextMessage(QJsonDocument(QJsonObject{{"id", ++m_id}, {"method", method}, {"params", params}})
                                         .toJson(QJsonDocument::Compact));
        pumpUntil(
            [&] {
                for (int id = first; id <= m_id; ++id)
                    if (!m_replies.contains(id)) return false;
                return true;
            },
            10000);
        QStringList texts;
        for (int id = first; id <= m_id; ++id) texts.append(m_replies.value(id));
        return texts;
    }

private:
    QWebSocket m_socket;
    QHash<int, QString> m_replies;
    int m_id = 0;
};

void compare(const char* what, const char* floorName, int pairs, double goal, const std::function<double()>& ours,
             const std::function<double()>& floor, const std::function<void()>& prepare = [] {}) {
    std::vector<double> a, b, ratios;
    for (int pair = 0; pair < pairs; ++pair) {
        prepare();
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
    }
    const Summary r = summarize(ratios);
    std::printf("%-40s median %8.2f ms | %-36s median %8.2f ms\n", what, summarize(a).median, floorName,
                summarize(b).median);
    std::printf("  ratio, %d pairs: median %.2f (min %.2f, max %.2f), goal <= %.1f  %s\n", pairs, r.median, r.min,
                r.max, goal, r.median <= goal ? "ok" : "OVER");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::LoopbackHttpServer server;
    server.setHandler([](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        if (r.path.startsWith("/many")) {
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
    test::HeadlessChromium chromium({"about:blank"});
    if (!chromium.started()) {
        std::fprintf(stderr, "Chromium did not start\n");
        return 1;
    }
    const QString http = "http://127.0.0.1:" + QString::number(chromium.port());
    const devtools::DevToolsEndpoint endpoint = devtools::parseDevToolsEndpoint(QString::number(chromium.port()), "bench");
    NoPrompts prompts;
    NoShell shell;
    devtools::DevToolsBrowserHost host(endpoint, prompts, shell);
    QNetworkAccessManager net;

    const QString script = QString::fromStdString(elementReadScript(CollectionKind::Images));
    const QJsonObject evaluate{{"expression", script}, {"returnByValue", true}};
    long long checksum = 0;

    // A new tab on a new address, loaded; its window as the host finds it, and a bare socket to it.
    int tabNumber = 0;
    std::shared_ptr<BrowserWindow> tab;
    std::unique_ptr<TabSocket> socket;
    auto openNewTab = [&] {
        const QString url = server.origin() + "/many" + QString::number(++tabNumber) + ".html";
        httpPut(net, QUrl(http + "/json/new?" + url));
        const std::string key = NormalizeAddress(url.toStdString());
        tab.reset();
        pumpUntil(
            [&] {
                std::string target = key;
                lookUpBrowserWindow(host, target, tab);
                return tab && tab->LocationName() == "many loaded";
            },
            60000);
        QString ws;
        for (const QJsonValue& t : QJsonDocument::fromJson(httpGet(net, QUrl(http + "/json/list"))).array())
            if (t.toObject().value("url").toString() == url) ws = t.toObject().value("webSocketDebuggerUrl").toString();
        socket = std::make_unique<TabSocket>(ws);
    };
    auto readImages = [&] {
        return elapsedMs([&] {
            auto images = tab->Document()->images()->snapshot();
            const int n = images->length();
            for (int i = 0; i < n; ++i) {
                auto e = images->item(i);
                checksum +=
                    static_cast<long long>(e->src().size() + e->fileSize().size()) + e->height() + e->width();
            }
        });
    };
    auto oneEvaluate = [&] { return elapsedMs([&] { checksum += socket->call("Runtime.evaluate", evaluate).size(); }); };
    // The same evaluation with the tab's resource tree asked in the same breath: the page times at
    // most 250 of its resources, so the tree is where the other images' file sizes are.
    auto evaluateAndTree = [&] {
        return elapsedMs([&] {
            for (const QString& reply :
                 socket->callTogether({{"Runtime.evaluate", evaluate}, {"Page.getResourceTree", QJsonObject{}}}))
                checksum += reply.size();
        });
    };

    openNewTab();
    {
        auto images = tab->Document()->images()->snapshot();
        int sized = 0;
        for (int i = 0; i < images->length(); ++i) sized += images->item(i)->fileSize().empty() ? 0 : 1;
        std::printf("1,000-image page: %d images, %d with a file size\n", images->length(), sized);
    }
    {
        // What a bare evaluation alone knows: the file sizes of the images the page timed.
        const QJsonObject reply = QJsonDocument::fromJson(socket->call("Runtime.evaluate", evaluate).toUtf8()).object();
        const QString value = reply.value("result").toObject().value("result").toObject().value("value").toString();
        int sized = 0;
        for (const ElementValues& v : devtools::parseElementValues(value)) sized += v.fileSize.empty() ? 0 : 1;
        std::printf("the same page read by one bare evaluation: %d with a file size\n", sized);
    }
    readImages();  // warm-up of both sides
    oneEvaluate();
    evaluateAndTree();

    // The first read of a new tab on each side: every pair opens two new tabs, the host reads the
    // first and the bare socket evaluates in the second, so both pay a page's first evaluation.
    auto openTwoNewTabs = [&] {
        openNewTab();
        const std::shared_ptr<BrowserWindow> hostTab = tab;
        openNewTab();
        tab = hostTab;
    };
    compare("first read of a newly loaded tab", "evaluate + resource tree, bare WebSocket", 20, 1.5, readImages,
            evaluateAndTree, openTwoNewTabs);
    compare("a later read of the same tab", "one Runtime.evaluate, bare WebSocket", 26, 1.5, readImages, oneEvaluate);

    // 50 tabs, the page looked for in the last one.
    for (int i = tabNumber; i < 50; ++i)
        httpPut(net, QUrl(http + "/json/new?" + server.origin() + "/tab" + QString::number(i) + ".html"));
    pumpUntil([&] { return server.requestsTo("/tab").size() >= 50 - tabNumber; }, 60000);
    int tabs = 0;
    for (const QJsonValue& t : QJsonDocument::fromJson(httpGet(net, QUrl(http + "/json/list"))).array())
        tabs += t.toObject().value("type").toString() == "page" ? 1 : 0;
    const std::string lastKey = NormalizeAddress((server.origin() + "/tab49.html").toStdString());
    auto find = [&] {
        return elapsedMs([&] {
            std::string target = lastKey;
            std::shared_ptr<BrowserWindow> current;
            lookUpBrowserWindow(host, target, current);
            checksum += current ? 1 : 0;
        });
    };
    // The browser-level socket, opened once before the pairs.
    const QString browserWs = QJsonDocument::fromJson(httpGet(net, QUrl(http + "/json/version")))
                                  .object()
                                  .value("webSocketDebuggerUrl")
                                  .toString();
    TabSocket browserSocket(browserWs);
    auto getTargets = [&] {
        return elapsedMs([&] { checksum += browserSocket.call("Target.getTargets", QJsonObject{}).size(); });
    };
    std::printf("tabs open: %d\n", tabs);
    find();
    getTargets();
    compare("FindBrowserWindow over 50 tabs", "one Target.getTargets, open WebSocket", 100, 2.0, find, getTargets);
    std::printf("(checksum %lld)\n", checksum);
    return 0;
}
