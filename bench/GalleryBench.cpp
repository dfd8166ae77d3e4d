// Times building the gallery page from an in-memory document of 10,000 and 100,000 images and
// prints two ratios: how the time grows (linear: at most 11x for ten times the images) and how
// the build at 100,000 images compares with copying the finished page's bytes once (at most 4x).
// Times are the best of 25 runs in processor time of this thread, so other programs on a busy
// machine count as little as possible. GALLERY_BENCH_FAULTS=1 prints every run with its page faults.

#include <malloc.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryHeadTemplate.h"
#include "gallery/GalleryPage.h"

using namespace tessaly;

constexpr int kRuns = 25;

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

// Processor time of this thread, in seconds: other programs on a busy machine do not count.
double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Each timed run starts with the processor caches holding other data, as a real build does: a
// gallery is built once, not many times in a row over the same memory.
void evictCaches() {
    static std::vector<char> other(256u << 20, 1);
    static char sink = 0;
    for (std::size_t i = 0; i < other.size(); i += 64) {
        other[i] = static_cast<char>(other[i] + 1);
        sink = static_cast<char>(sink + other[i]);
    }
    if (sink == 42) std::puts("");
}

long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The best of several runs, in seconds; `bytes` receives the page size.
double timeBuild(MemoryDocument& doc, const std::string& head, std::size_t& bytes) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        evictCaches();
        const long faults = minorFaults();
        const double start = cpuSeconds();
        auto images = doc.images();
        auto page = BuildGalleryPage(head, *images, ".");
        const double seconds = cpuSeconds() - start;
        if (std::getenv("GALLERY_BENCH_FAULTS"))
            std::printf("  run %d: %.2f ms, %ld page faults\n", run, seconds * 1e3, minorFaults() - faults);
        bytes = page->size();
        best = std::min(best, seconds);
    }
    return best;
}

double timeCopy(const std::string& page) {
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        evictCaches();
        const double start = cpuSeconds();
        std::string copy(page);
        const double seconds = cpuSeconds() - start;
        if (copy.size() != page.size()) std::abort();
        best = std::min(best, seconds);
    }
    return best;
}

}  // namespace

int main() {
    // Both sizes get memory the same way: from the heap, kept after it is freed. Otherwise glibc
    // recycles blocks under 32 MB (the 10,000-image page) but maps every larger block afresh (the
    // 100,000-image page), and first-touch page faults, not the build, would make the difference.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    const std::string head = RewriteStylesheetReference(GalleryHeadTemplate(), "/opt/tessaly");
    auto small = documentOf(10'000);
    auto large = documentOf(100'000);

    std::size_t smallBytes = 0, largeBytes = 0;
    const double smallTime = timeBuild(*small, head, smallBytes);
    const double largeTime = timeBuild(*large, head, largeBytes);
    auto images = large->images();
    const std::string page = *BuildGalleryPage(head, *images, ".");
    const double copyTime = timeCopy(page);

    {
        double best = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            const double start = cpuSeconds();
            auto imgs = large->images();
            std::size_t total = 0;
            const int n = imgs->length();
            for (int i = 0; i < n; ++i) {
                auto e = imgs->item(i);
                total += e->fileSize().size() + e->src().size() + static_cast<std::size_t>(e->height() + e->width());
            }
            best = std::min(best, cpuSeconds() - start);
            if (total == 0) std::abort();
        }
        std::printf("reading 100,000 images only: %8.2f ms\n", best * 1e3);
    }
    const double growth = largeTime / smallTime;
    const double overCopy = largeTime / copyTime;
    std::printf("gallery of 10,000 images:  %8.2f ms, %zu bytes\n", smallTime * 1e3, smallBytes);
    std::printf("gallery of 100,000 images: %8.2f ms, %zu bytes\n", largeTime * 1e3, largeBytes);
    std::printf("copying the 100,000-image page once: %8.2f ms\n", copyTime * 1e3);
    std::printf("ratio 100,000 / 10,000 images: %.2f (limit 11)  %s\n", growth, growth <= 11 ? "ok" : "TOO SLOW");
    std::printf("ratio build / copy at 100,000: %.2f (limit 4)  %s\n", overCopy, overCopy <= 4 ? "ok" : "TOO SLOW");
    return growth <= 11 && overCopy <= 4 ? 0 : 1;
}
