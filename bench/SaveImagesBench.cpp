// Saving the pictures of a page: (1) listing 10,000 images in the save dialog and applying a
// filter change, against 1,000; (2) saving 500 images of 200 KB from a loopback server, against
// `curl --parallel --parallel-max 4` fetching the same files from the same server. Each round
// runs the pair back to back (the order alternates); the ratios' median, min and max are printed.
// Run under xvfb-run.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <cstdio>
#include <vector>

#include "BenchFigures.h"
#include "BenchQt.h"
#include "LoopbackHttpServer.h"
#include "SaveImagesDialog.h"

using namespace tessaly;

namespace {

// Builds `count` image entries whose fields vary deterministically with i. The URL number is i
// modulo (count minus a tenth), and that modulus is a multiple of 6 for both counts used, so the
// last tenth repeat earlier URLs with the same extension: 100 duplicates for 1,000 and 1,000 for
// 10,000.
std::vector<ImageEntry> pageOf(int count) {
    std::vector<ImageEntry> images;
    images.reserve(static_cast<std::size_t>(count));
    const char* exts[] = {".jpg", ".png", ".gif", ".webp", ".svg", ".bmp"};
    for (int i = 0; i < count; ++i)
        images.push_back({"http://127.0.0.1:9/photos/" + std::to_string(i % (count - count / 10)) + exts[i % 6],
                          20'000 + (i * 7919) % 900'000, 40 + (i * 37) % 900, 30 + (i * 53) % 700});
    return images;
}

// Milliseconds for one dialog size: building and first showing it, and the slowest of the filter
// changes.
struct ListTimes {
    double listMs, filterMs;
};

// The dialog built and on screen, then the slowest of four filter changes, each painted.
ListTimes listAndFilter(int count) {
    QElapsedTimer t;
    t.start();
    SaveImagesDialog dialog(pageOf(count), "Bench");
    dialog.show();
    dialog.repaint();
    // Runs the pending show and layout events, so that the list time covers the dialog actually on
    // screen.
    QCoreApplication::processEvents();
    const double listMs = t.nsecsElapsed() / 1e6;
    double filterMs = 0;
    // Restarts the timer for each change and repaints at once, so each figure includes painting
    // the filtered list. filterMs keeps the largest value over all the calls.
    auto change = [&](const std::function<void()>& f) {
        t.restart();
        f();
        dialog.repaint();
        filterMs = std::max(filterMs, t.nsecsElapsed() / 1e6);
    };
    change([&] { dialog.minWidthBox()->setValue(300); });
    change([&] { dialog.typeBox(ImageType::Png)->setChecked(false); });
    change([&] { dialog.containsEdit()->setText("photos/1"); });
    change([&] { dialog.hideDuplicatesBox()->setChecked(true); });
    change([&] { dialog.selectAllButton()->click(); });
    return {listMs, filterMs};
}

// The timer runs from start() until running() turns false, or for at most 600,000 ms. A short
// count is only reported on stderr, and the time is returned anyway.
double saveWithTessaly(const QStringList& urls, const QString& folder) {
    ImageDownloader downloader;
    QElapsedTimer t;
    t.start();
    downloader.start(urls, folder);
    pumpUntil([&] { return !downloader.running(); }, 600000);
    const double ms = t.nsecsElapsed() / 1e6;
    if (downloader.savedFiles().size() != urls.size()) std::fprintf(stderr, "Tessaly saved only %d\n", int(downloader.savedFiles().size()));
    return ms;
}

double saveWithCurl(const QStringList& urls, const QString& folder) {
    QDir().mkpath(folder);
    // The config file sits beside the folder rather than inside it, so the file count at the end
    // sees only the downloaded files.
    QFile config(folder + ".cfg");
    config.open(QIODevice::WriteOnly);
    QTextStream out(&config);
    for (int i = 0; i < urls.size(); ++i)
        out << "url = \"" << urls[i] << "\"\noutput = \"" << folder << "/" << i << ".jpg\"\n";
    out.flush();
    config.close();
    QProcess curl;
    QElapsedTimer t;
    t.start();
    // Launching curl falls inside the timed span, as starting the downloader does on the other
    // side.
    curl.start("curl", {"--silent", "--parallel", "--parallel-max", "4", "--config", config.fileName()});
    pumpUntil([&] { return curl.state() == QProcess::NotRunning; }, 600000);
    const double ms = t.nsecsElapsed() / 1e6;
    if (QDir(folder).entryList(QDir::Files).size() != urls.size()) std::fprintf(stderr, "curl saved too few files\n");
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;

    std::vector<double> listRatios, filterRatios, list10k, filter10k;
    for (int r = 0; r < rounds; ++r) {
        ListTimes small, big;
        // Odd rounds run 10,000 first, so warm-up costs fall on both sizes alike across the
        // rounds.
        if (r % 2) {
            big = listAndFilter(10000);
            small = listAndFilter(1000);
        } else {
            small = listAndFilter(1000);
            big = listAndFilter(10000);
        }
        list10k.push_back(big.listMs);
        filter10k.push_back(big.filterMs);
        // A ratio of about 10 means the cost grows linearly: for example, 500 ms for 10,000
        // against 50 ms for 1,000.
        listRatios.push_back(big.listMs / small.listMs);
        filterRatios.push_back(big.filterMs / small.filterMs);
    }
    auto print = [](const char* what, const std::vector<double>& v, const char* unit) {
        const Summary s = summarize(v);
        std::printf("%-52s median %8.2f%s  min %8.2f%s  max %8.2f%s\n", what, s.median, unit, s.min, unit, s.max, unit);
    };
    print("list 10,000 images on screen (ms)", list10k, "");
    print("slowest filter change on 10,000 images (ms)", filter10k, "");
    print("list: 10,000 / 1,000 images", listRatios, "x");
    print("filter change: 10,000 / 1,000 images", filterRatios, "x");

    test::LoopbackHttpServer server;
    const QByteArray body(200 * 1024, 'x');
    // Every path gets the same 204,800-byte body, so both sides fetch identical data.
    server.setHandler([&](const test::LoopbackHttpServer::Request&, test::LoopbackHttpServer::Reply& reply) {
        reply.body = body;
        reply.contentType = "image/jpeg";
        return true;
    });
    QStringList urls;
    for (int i = 0; i < 500; ++i) urls << server.origin() + "/img/" + QString::number(i) + ".jpg";
    std::vector<double> saveRatios, tessalyMs, curlMs;
    for (int r = 0; r < rounds; ++r) {
        // A new temporary folder each round means neither side finds files left from before, and
        // the folder is removed when the round ends.
        QTemporaryDir dir;
        double ours, theirs;
        if (r % 2) {
            theirs = saveWithCurl(urls, dir.filePath("curl"));
            ours = saveWithTessaly(urls, dir.filePath("tessaly"));
        } else {
            ours = saveWithTessaly(urls, dir.filePath("tessaly"));
            theirs = saveWithCurl(urls, dir.filePath("curl"));
        }
        tessalyMs.push_back(ours);
        curlMs.push_back(theirs);
        // A ratio below 1 means Tessaly saved the 500 files faster than curl.
        saveRatios.push_back(ours / theirs);
    }
    print("save 500 x 200 KB, Tessaly (ms)", tessalyMs, "");
    print("save 500 x 200 KB, curl --parallel-max 4 (ms)", curlMs, "");
    print("save: Tessaly / curl", saveRatios, "x");
    // Returns 0 whatever the figures are; they are only printed.
    return 0;
}
