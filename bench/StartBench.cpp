// Start-up of the real program against a bare WebEngine window (run under xvfb-run -a).
//
//  - ours: the tessaly program, started as bench/start_trace.sh starts it (a page address and IV,
//    no linked browser), with its site on this benchmark's loopback server, so that its preview
//    shows a loopback page;
//  - floor: bench_bare_window, one QWebEngineView of the preview window's designed size and nothing
//    else, showing the same loopback page.
//
// For each start: the time from starting the program until its window is mapped (as the X server
// reports it to this benchmark, watching the root window), and, once the page has loaded (its
// load event calls the server back) and a second has passed, the memory of the program's whole
// process tree (the engine's helper processes too): the sum of their proportional set sizes
// (Pss, /proc/PID/smaps_rollup), with the number of processes. Each side keeps one home folder
// for the run, made at its first start (a warm-up pair, not counted), as a person's starts do.
// The two sides are started in pairs, one right after the other, the order swapped every pair;
// the ratios' median is printed with its smallest and largest. Goals: at most 1.15 for both.
//
//   bench_start [PAIRS]     (9 by default)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <set>
#include <signal.h>
#include <string>
#include <vector>
#include <xcb/xcb.h>

#include "BenchFigures.h"
#include "BenchWait.h"
#include "LoopbackHttpServer.h"

namespace {

constexpr const char* kOurTitle = "Tessaly";
constexpr const char* kBareTitle = "Bare WebEngine window";
constexpr int kSettleMs = 1000;
constexpr int kStartLimitMs = 60000;

// The titles of the top-level windows mapped since the last reset, as the X server tells them.
class MapWatch {
public:
    MapWatch() {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { drain(); });
        m_ok = true;
    }
    ~MapWatch() {
        m_notifier.reset();
        if (m_connection) xcb_disconnect(m_connection);
    }
    bool ok() const { return m_ok; }
    bool mapped(const std::string& title) {
        drain();
        return m_titles.count(title) > 0;
    }
    void reset() {
        drain();
        m_titles.clear();
    }

private:
    void drain() {
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
            if ((e->response_type & 0x7f) == XCB_MAP_NOTIFY)
                m_titles.insert(titleOf(reinterpret_cast<xcb_map_notify_event_t*>(e)->window));
            std::free(e);
        }
    }
    std::string titleOf(xcb_window_t w) {
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(m_connection, 0, w, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection, cookie, nullptr);
        if (!reply) return {};
        const std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                                static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        std::free(reply);
        return title;
    }

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::set<std::string> m_titles;
    bool m_ok = false;
};

// The process `pid` and all its descendants.
std::vector<int> processTree(int pid) {
    std::multimap<int, int> children;
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int child = entry.toInt(&number);
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // "pid (name) state ppid ...": the name may hold blanks, its closing parenthesis is the last.
        const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1) children.emplace(rest[1].toInt(), child);
    }
    std::vector<int> tree{pid};
    for (std::size_t i = 0; i < tree.size(); ++i) {
        const auto [from, to] = children.equal_range(tree[i]);
        for (auto it = from; it != to; ++it) tree.push_back(it->second);
    }
    return tree;
}

// The proportional set size of a process in MiB (0 when it has gone).
double pssMiB(int pid) {
    QFile rollup("/proc/" + QString::number(pid) + "/smaps_rollup");
    if (!rollup.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : rollup.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').first().toDouble() / 1024.0;
    return 0;
}

struct Start {
    double ms = 0;      // to the window mapped
    double mib = 0;     // the process tree's memory once the page has loaded
    int processes = 0;  // in that tree
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;

    MapWatch maps;
    if (!maps.ok()) {
        std::fprintf(stderr, "bench_start: no X display (run it under xvfb-run -a)\n");
        return 2;
    }

    // The shown page: some text and a stylesheet; its load event calls the server back.
    int loads = 0;
    tessaly::test::LoopbackHttpServer server;
    server.setHandler([&loads](const tessaly::test::LoopbackHttpServer::Request& r,
                               tessaly::test::LoopbackHttpServer::Reply& reply) {
        const QByteArray path = QUrl::fromPercentEncoding(r.path).toUtf8();
        if (path == "/loaded") {
            ++loads;
            reply.contentType = "text/plain";
            return true;
        }
        if (path == "/style.css") {
            reply.contentType = "text/css";
            reply.body = "body { font: 15px sans-serif; margin: 2em; color: #223; background: #f4f0ff }\n"
                         "h1 { color: #603; } p { line-height: 1.5; }\n";
            return true;
        }
        if (path == "/Quillet Winner Small.html" || path == "/page.html") {
            reply.body = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Loopback page</title>"
                         "<link rel=\"stylesheet\" href=\"/style.css\"></head>"
                         "<body onload=\"fetch('/loaded')\"><h1>A loopback page</h1>";
            for (int i = 0; i < 20; ++i)
                reply.body += "<p>Paragraph " + QByteArray::number(i) +
                              ": the quick brown fox jumps over the lazy dog, again and again.</p>";
            reply.body += "</body></html>";
            return true;
        }
        return false;
    });
    const QString origin = server.origin();
    const QString shownPage = origin + "/Quillet%20Winner%20Small.html";

    const QString here = QCoreApplication::applicationDirPath();
    const QString ourProgram = QStringLiteral(TESSALY_PROGRAM);
    const QString bareProgram = here + "/bench_bare_window";
    QTemporaryDir homes;

    auto startOne = [&](bool ours) {
        const QString home = homes.filePath(ours ? "ours" : "bare");
        QDir().mkpath(home + "/config");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        env.insert("TESSALY_SITE_ROOT", origin);
        env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.insert("QT_QPA_PLATFORM", "xcb");
        QProcess process;
        process.setProcessEnvironment(env);
        // The engine's own messages would bury the figures.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        const QStringList arguments = ours ? QStringList{"--devtools=9", origin + "/page.html", "IV"}
                                           : QStringList{shownPage, kBareTitle};
        maps.reset();
        const int loadsBefore = loads;
        Start s;
        QElapsedTimer t;
        t.start();
        process.start(ours ? ourProgram : bareProgram, arguments);
        const std::string title = ours ? kOurTitle : kBareTitle;
        if (!pumpUntil([&] { return maps.mapped(title); }, kStartLimitMs))
            std::fprintf(stderr, "the window of %s was not mapped\n", ours ? "tessaly" : "the bare program");
        s.ms = t.nsecsElapsed() / 1e6;
        if (!pumpUntil([&] { return loads > loadsBefore; }, kStartLimitMs))
            std::fprintf(stderr, "%s did not load the page\n", ours ? "tessaly" : "the bare program");
        QElapsedTimer settle;
        settle.start();
        pumpUntil([&] { return settle.elapsed() >= kSettleMs; }, kSettleMs + 1000);
        const std::vector<int> tree = processTree(static_cast<int>(process.processId()));
        for (const int pid : tree) s.mib += pssMiB(pid);
        s.processes = static_cast<int>(tree.size());
        // Ended as a person's desktop ends it; the helper processes go with it.
        ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
        if (!process.waitForFinished(10000)) process.kill();
        pumpUntil(
            [&] {
                for (std::size_t i = 1; i < tree.size(); ++i)
                    if (QFile::exists("/proc/" + QString::number(tree[i]))) return false;
                return true;
            },
            10000);
        return s;
    };

    startOne(true);  // warm-up of both sides and their home folders, not counted
    startOne(false);
    std::vector<double> timeRatios, memoryRatios, ourMs, bareMs, ourMib, bareMib;
    for (int pair = 0; pair < pairs; ++pair) {
        Start a, b;
        if (pair % 2 == 0) {
            a = startOne(true);
            b = startOne(false);
        } else {
            b = startOne(false);
            a = startOne(true);
        }
        ourMs.push_back(a.ms);
        bareMs.push_back(b.ms);
        ourMib.push_back(a.mib);
        bareMib.push_back(b.mib);
        timeRatios.push_back(a.ms / b.ms);
        memoryRatios.push_back(a.mib / b.mib);
        std::printf("  pair %d: to the window mapped %6.1f ms | bare %6.1f ms | %.2f    memory %6.1f MiB in %d "
                    "processes | bare %6.1f MiB in %d | %.2f\n",
                    pair + 1, a.ms, b.ms, a.ms / b.ms, a.mib, a.processes, b.mib, b.processes, a.mib / b.mib);
        std::fflush(stdout);
    }
    const Summary time = summarize(timeRatios), memory = summarize(memoryRatios);
    std::printf("start-up: tessaly median %.1f ms, bare WebEngine window median %.1f ms\n", summarize(ourMs).median,
                summarize(bareMs).median);
    std::printf("ratio to the window mapped, tessaly / bare, %d pairs: median %.2f (min %.2f, max %.2f), goal <= 1.15  "
                "%s\n",
                pairs, time.median, time.min, time.max, time.median <= 1.15 ? "ok" : "OVER");
    std::printf("memory of all processes once the page has loaded: tessaly median %.1f MiB, bare median %.1f MiB\n",
                summarize(ourMib).median, summarize(bareMib).median);
    std::printf("ratio memory tessaly / bare, %d pairs: median %.2f (min %.2f, max %.2f), goal <= 1.15  %s\n", pairs,
                memory.median, memory.min, memory.max, memory.median <= 1.15 ? "ok" : "OVER");
    return time.median <= 1.15 && memory.median <= 1.15 ? 0 : 1;
}
