// The built-in site's costs: how long it takes to start (limit 50 ms), what it costs while idle
// (CPU time of a second of the event loop with the site up, against the same without it), and
// how long one request of the start page takes over loopback, against a floor: a bare Qt server
// on loopback that answers the same bytes without reading the request. The requests go in
// interleaved pairs (floor, site), each on a new connection, and the ratios site/floor are
// printed as min/median/max.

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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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
    const double start = median(starts);
    std::printf("start:    %.3f ms (median of 50)   ratio to the 50 ms limit: %.3f\n", start, start / 50.0);

    constexpr int kIdleMs = 3000;
    const double without = idleCpu(kIdleMs);
    auto server = BuiltInSiteServer::start(facts, folder);
    const double with = idleCpu(kIdleMs);
    std::printf("idle:     %.3f ms CPU in %d ms with the site, %.3f ms without (difference %.3f ms)\n", with, kIdleMs,
                without, with - without);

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

    std::vector<double> ratios;
    std::vector<double> siteMs;
    for (int i = 0; i < 200; ++i) {
        const double bare = timeRequest(floor.serverPort());
        const double ours = timeRequest(server->port());
        if (bare <= 0 || ours < 0) {
            std::fprintf(stderr, "a request was not answered\n");
            return 1;
        }
        ratios.push_back(ours / bare);
        siteMs.push_back(ours);
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("request:  %.3f ms for the start page (median of 200, new connection each)\n", median(siteMs));
    std::printf("request ratio to a bare Qt loopback answer: min %.2f  median %.2f  max %.2f (200 interleaved pairs)\n",
                ratios.front(), median(ratios), ratios.back());
    return 0;
}
