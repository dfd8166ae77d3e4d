// The built-in site's costs, each printed as min/median/max:
//  - start: the time to start the server (50 starts), against its limit of 50 ms;
//  - idle: the CPU time of a second of the event loop with the site up, against a second without
//    it, in pairs (the order swapped every pair); the limit is that the difference is nothing
//    measurable;
//  - request: one request of the start page over loopback, each on a new connection, against a
//    floor: a bare QTcpServer on loopback in the same process and event loop that answers the
//    same bytes (the site's own answer, recorded once) as soon as the request's headers are in,
//    without parsing or building anything. The floor pays the same connection, the same event
//    loop and the same bytes on the wire, so the ratio is what parsing the request and building
//    the page add. The pairs are interleaved and the order swapped every pair; the ratio is
//    printed for the record (no limit was set for it).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "BenchFigures.h"
#include "site/BuiltInSiteServer.h"

using namespace tessaly;

namespace {

double cpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// CPU time used while the event loop runs for `ms` with nothing to do.
double idleCpu(int ms) {
    const double before = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuMs() - before;
}


site::WelcomeFacts facts() { return {"http://shop.example/page.html", "Linked to Chromium at 127.0.0.1:9222.", true}; }

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? argv[1] : QCoreApplication::applicationDirPath() + "/../site";

    std::vector<double> starts;
    for (int i = 0; i < 50; ++i) {
        QElapsedTimer timer;
        timer.start();
        auto server = BuiltInSiteServer::start(facts, folder);
        starts.push_back(timer.nsecsElapsed() / 1e6);
        if (!server) {
            std::fprintf(stderr, "the site did not start\n");
            return 1;
        }
    }
    const Summary start = summarize(starts);
    std::printf("start, 50 starts:      min %.3f  median %.3f  max %.3f ms (limit 50 ms on the median) %s\n", start.min,
                start.median, start.max, start.median <= 50 ? "ok" : "OVER");

    // Idle: a second with the site up against a second without it, the order swapped every pair.
    constexpr int kIdleMs = 1000;
    constexpr int kIdlePairs = 6;
    std::vector<double> withSite, withoutSite, idleDifference;
    for (int pair = 0; pair < kIdlePairs; ++pair) {
        double with = 0, without = 0;
        auto up = [&] {
            auto idleServer = BuiltInSiteServer::start(facts, folder);
            return idleCpu(kIdleMs);
        };
        if (pair % 2 == 0) {
            without = idleCpu(kIdleMs);
            with = up();
        } else {
            with = up();
            without = idleCpu(kIdleMs);
        }
        withSite.push_back(with);
        withoutSite.push_back(without);
        idleDifference.push_back(with - without);
    }
    const Summary w = summarize(withSite), wo = summarize(withoutSite), d = summarize(idleDifference);
    std::printf("idle, CPU ms in %d ms, %d pairs: with the site median %.3f, without median %.3f\n", kIdleMs, kIdlePairs,
                w.median, wo.median);
    std::printf("  difference min %.3f  median %.3f  max %.3f ms (limit: nothing measurable, under 1 ms) %s\n", d.min,
                d.median, d.max, d.median < 1.0 ? "ok" : "OVER");

    auto server = BuiltInSiteServer::start(facts, folder);
    const QByteArray get = "GET /" + QByteArray::fromStdString(server->token()) +
                           "/Quillet%20Winner%20Small.html HTTP/1.1\r\nHost: 127.0.0.1:" +
                           QByteArray::number(server->port()) + "\r\n\r\n";
    // One request on a new connection to `port`: the milliseconds until the whole page came, or a
    // negative number when it did not.
    auto timeRequest = [&](quint16 port, QByteArray* answer = nullptr) {
        QElapsedTimer timer;
        timer.start();
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        QByteArray data;
        QObject::connect(&socket, &QTcpSocket::connected, [&] { socket.write(get); });
        QEventLoop loop;
        QObject::connect(&socket, &QTcpSocket::readyRead, [&] {
            data += socket.readAll();
            if (data.contains("</html>")) loop.quit();
        });
        QTimer::singleShot(5000, &loop, &QEventLoop::quit);
        loop.exec();
        if (answer) *answer = data;
        return data.startsWith("HTTP/1.1 200") && data.contains("</html>") ? timer.nsecsElapsed() / 1e6 : -1.0;
    };

    QByteArray page;
    if (timeRequest(server->port(), &page) < 0) {
        std::fprintf(stderr, "the start page was not served\n");
        return 1;
    }
    // The floor: the same answer from a bare server that only waits for the end of the headers.
    QTcpServer floor;
    floor.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&floor, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* s = floor.nextPendingConnection()) {
            QObject::connect(s, &QTcpSocket::readyRead, s, [s, &page] {
                if (!s->readAll().contains("\r\n\r\n")) return;
                s->write(page);
                s->disconnectFromHost();
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });

    constexpr int kPairs = 200;
    std::vector<double> ratios, siteMs, floorMs;
    for (int i = 0; i < kPairs; ++i) {
        double bare = 0, ours = 0;
        if (i % 2 == 0) {
            bare = timeRequest(floor.serverPort());
            ours = timeRequest(server->port());
        } else {
            ours = timeRequest(server->port());
            bare = timeRequest(floor.serverPort());
        }
        if (bare <= 0 || ours < 0) {
            std::fprintf(stderr, "a request was not answered\n");
            return 1;
        }
        ratios.push_back(ours / bare);
        siteMs.push_back(ours);
        floorMs.push_back(bare);
    }
    const Summary r = summarize(ratios);
    std::printf("request of the start page (%d bytes, new connection each): site median %.3f ms, bare server median "
                "%.3f ms\n",
                static_cast<int>(page.size()), summarize(siteMs).median, summarize(floorMs).median);
    std::printf("  ratio site / bare Qt server, %d interleaved pairs: min %.2f  median %.2f  max %.2f (no limit set)\n",
                kPairs, r.min, r.median, r.max);
    return 0;
}
