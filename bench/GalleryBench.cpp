// The gallery text of 10,000 and 100,000 images, built as the program builds it (the preview
// window's CreateImagePreview over an in-memory browser tab, page after page in one window), with
// the C library's allocator as the program uses it: no tuning here that the program does not do.
//
// Two ratios, each the median of per-pair ratios, the two sides of every pair timed one right
// after the other (so a change of load on the machine hits both), with the smallest and largest
// pair printed:
//  - growth: the 100,000-image page against the 10,000-image page. Ten times the images are ten
//    times the bytes to write, so 10 is the floor; the goal is at most 11.
//  - over copy: the 100,000-image page against copying that finished page once into a buffer
//    that already held a page of that size. The builder writes into the buffer of the page before
//    last, whose memory the process already has and has touched; the copy gets the same: its
//    buffer is kept from pair to pair, written in full before the first pair, and receives the
//    same number of bytes. Any builder has to write every byte of the page at least once, so one
//    copy into warm memory is the floor; the goal is at most 4.
// Times are processor time of this thread (user and system, so the kernel's work to give the
// process fresh memory counts), which other programs on a busy machine barely change. Before each
// timed step the processor caches are filled with other data, as they are when a person asks for
// a gallery.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "browser_host/MemoryBrowserHost.h"
#include "preview_window/frmPreviewImages.h"

using namespace tessaly;

constexpr int kPairs = 15;

namespace {

std::shared_ptr<MemoryDocument> documentOf(int images) {
    auto doc = std::make_shared<MemoryDocument>();
    doc->elements.reserve(static_cast<std::size_t>(images));
    for (int i = 0; i < images; ++i) {
        MemoryElement e;
        e.src = "http://pictures.example/album/" + std::to_string(i / 100) + "/photo-" + std::to_string(i) +
                ".jpg?size=large&id=" + std::to_string(i * 7919);
        e.fileSize = std::to_string(1000 + (i * 7919) % 900000);
        e.height = 60 + i % 700;
        e.width = 80 + (i * 3) % 900;
        doc->elements.push_back(std::move(e));
    }
    return doc;
}

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void evictCaches() {
    static std::vector<char> other(64u << 20, 1);
    static char sink = 0;
    for (std::size_t i = 0; i < other.size(); i += 64) {
        other[i] = static_cast<char>(other[i] + 1);
        sink = static_cast<char>(sink + other[i]);
    }
    if (sink == 42) std::puts("");
}

// The preview window's logic over in-memory parts; nothing here is timed but the gallery.
struct BenchWindow : PreviewView, Prompts, AppControl, WaitPump, ShellOpener {
    SharedState state;
    MemoryBrowserHost host;
    MemoryEmbeddedBrowser preview, hidden, ad;
    std::unique_ptr<frmPreviewImages> logic;
    std::shared_ptr<MemoryBrowserWindow> small = host.addWindow("http://pictures.example/10000.html");
    std::shared_ptr<MemoryBrowserWindow> large = host.addWindow("http://pictures.example/100000.html");

    BenchWindow() {
        state.AppPath = "/opt/tessaly";
        PreviewServices services{state, host, *this, *this, *this, *this};
        services.decimalSeparator = ".";
        logic = std::make_unique<frmPreviewImages>(services, PreviewBrowsers{preview, hidden, ad}, *this);
        small->document = documentOf(10'000);
        large->document = documentOf(100'000);
    }
    void closeView() override {}
    void setPageList(const std::vector<PageListEntry>&, int) override {}
    void setLinkStatus(const std::string&) override {}
    MsgAnswer messageBox(const std::string&, const std::string&, MsgIcon, MsgButtons) override { return MsgAnswer::Ok; }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
    void setMousePointer(int) override {}
    void endProgram() override {}
    void sleepAndPump(std::chrono::milliseconds) override {}
    bool open(const std::string&) override { return false; }
};

// One gallery of the tab, in seconds; `bytes` receives the page size.
double timeBuild(BenchWindow& w, const std::shared_ptr<MemoryBrowserWindow>& tab, std::size_t& bytes) {
    w.state.CurrentBrowser = tab;
    evictCaches();
    const double start = cpuSeconds();
    const bool built = w.logic->CreateImagePreview();
    const double seconds = cpuSeconds() - start;
    if (!built) std::abort();
    bytes = w.state.PageHtml.size();
    return seconds;
}

// One copy of the page into `into`, a buffer kept from the last copy (as the builder keeps its
// own), in seconds.
double timeCopy(const std::string& page, std::string& into) {
    evictCaches();
    into.clear();  // as the builder clears the buffer it will write into
    const double start = cpuSeconds();
    into.append(page);
    const double seconds = cpuSeconds() - start;
    if (into.size() != page.size() || into.back() != page.back()) std::abort();
    return seconds;
}

}  // namespace

int main() {
    BenchWindow w;
    std::vector<double> smallTimes, largeTimes, copyTimes, growth, overCopy;
    std::size_t smallBytes = 0, largeBytes = 0;
    // The window's first gallery of each size, for the record: the process has no memory of that
    // size yet and the system has to give it fresh pages.
    const double firstSmall = timeBuild(w, w.small, smallBytes);
    const double firstLarge = timeBuild(w, w.large, largeBytes);
    const std::string page = w.state.PageHtml;
    std::string copyBuffer = page;  // the copy's buffer: allocated and touched, like the builder's
    std::printf("first gallery in this window: 10,000 images %.2f ms, 100,000 images %.2f ms\n", firstSmall * 1e3,
                firstLarge * 1e3);
    for (int pair = -1; pair < kPairs; ++pair) {  // pair -1 warms up and is not counted
        // Growth: the two sizes, the larger one first in every other pair.
        double s = 0, l = 0;
        if (pair % 2 == 0) {
            s = timeBuild(w, w.small, smallBytes);
            l = timeBuild(w, w.large, largeBytes);
        } else {
            l = timeBuild(w, w.large, largeBytes);
            s = timeBuild(w, w.small, smallBytes);
        }
        // Over copy: a build of the large page and a copy of it, the same way.
        double b = 0, c = 0;
        if (pair % 2 == 0) {
            b = timeBuild(w, w.large, largeBytes);
            c = timeCopy(page, copyBuffer);
        } else {
            c = timeCopy(page, copyBuffer);
            b = timeBuild(w, w.large, largeBytes);
        }
        if (pair < 0) continue;
        smallTimes.push_back(s);
        largeTimes.push_back(l);
        largeTimes.push_back(b);
        copyTimes.push_back(c);
        growth.push_back(l / s);
        overCopy.push_back(b / c);
    }
    const Summary g = summarize(growth), o = summarize(overCopy);
    std::printf("gallery of 10,000 images:  median %8.2f ms, %zu bytes\n", summarize(smallTimes).median * 1e3,
                smallBytes);
    std::printf("gallery of 100,000 images: median %8.2f ms, %zu bytes\n", summarize(largeTimes).median * 1e3,
                largeBytes);
    std::printf("copying the 100,000-image page once into a warm buffer: median %8.2f ms\n",
                summarize(copyTimes).median * 1e3);
    std::printf("ratio 100,000 / 10,000 images, %d pairs: median %.2f (min %.2f, max %.2f), goal <= 11  %s\n", kPairs,
                g.median, g.min, g.max, g.median <= 11 ? "ok" : "OVER");
    std::printf("ratio build / copy at 100,000, %d pairs:  median %.2f (min %.2f, max %.2f), goal <= 4   %s\n",
                kPairs, o.median, o.min, o.max, o.median <= 4 ? "ok" : "OVER");
    return g.median <= 11 && o.median <= 4 ? 0 : 1;
}
