// The gallery builder over an in-memory document. Properties: the markup is the same whatever the
// image addresses are; each address decodes back out of the page; each size line gives the
// height, the width and the kilobytes as exact arithmetic has them.

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzSupport.h"
#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryHeadTemplate.h"
#include "gallery/GalleryPage.h"
#include "shared/Failure.h"
#include "shared/Text.h"

using namespace tessaly;

namespace {

// The size text from the decimal bytes, by exact arithmetic: bytes * 100 / 1024 rounded half to
// even, written without trailing zeros. Nothing for text that is no whole number.
std::optional<std::string> expectedKilobytes(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.empty()) return std::string();  // no size: shown without a number
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
        if (text.empty()) return std::nullopt;
    }
    if (text.size() > 30) return std::nullopt;
    unsigned __int128 bytes = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        bytes = bytes * 10 + static_cast<unsigned>(c - '0');
    }
    unsigned __int128 q = bytes * 100 / 1024;
    const unsigned __int128 r = bytes * 100 % 1024;
    if (r * 2 > 1024 || (r * 2 == 1024 && q % 2 == 1)) ++q;
    std::string whole;
    for (unsigned __int128 w = q / 100; whole.empty() || w > 0; w /= 10) whole.insert(whole.begin(), char('0' + int(w % 10)));
    std::string out = (negative && q != 0 ? "-" : "") + whole;
    const int fraction = static_cast<int>(q % 100);
    if (fraction != 0) {
        out += '.';
        out += char('0' + fraction / 10);
        if (fraction % 10 != 0) out += char('0' + fraction % 10);
    }
    return out;
}

std::string sizeText(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0: return std::to_string(in.ConsumeIntegral<std::uint64_t>() % 100000000000000000ULL);
        case 1: return std::to_string(in.ConsumeIntegral<std::uint32_t>());
        case 2: return "";
        default: return in.ConsumeRandomLengthString(24);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string appPath = in.ConsumeRandomLengthString(40);
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 9);
    auto doc = std::make_shared<MemoryDocument>();
    auto neutral = std::make_shared<MemoryDocument>();
    for (std::size_t i = 0; i < count; ++i) {
        MemoryElement e;
        e.fileSize = sizeText(in);
        e.height = in.ConsumeIntegral<std::int32_t>();
        e.width = in.ConsumeIntegral<std::int32_t>();
        e.src = in.ConsumeRandomLengthString(200);
        doc->elements.push_back(e);
        e.src = "x";
        neutral->elements.push_back(e);
    }
    if (in.remaining_bytes() > 0 && !doc->elements.empty()) doc->elements.back().src += in.ConsumeRemainingBytesAsString();

    const std::string head = rewriteStylesheetReference(galleryHeadTemplate(), appPath);
    std::optional<std::string> page;
    try {
        page = buildGalleryPage(head, *doc->images(), ".");
    } catch (const Failure&) {
        // Only a size that is no whole number (or is too long) may stop the build.
        bool badSize = false;
        for (const auto& e : doc->elements) badSize |= !expectedKilobytes(e.fileSize) || e.fileSize.size() > 17;
        fuzz::check(badSize, "the build failed on good sizes");
        return 0;
    }
    fuzz::check(page.has_value() == (count > 0), "a page exactly when there are images");
    if (!page) return 0;
    fuzz::check(text::isValidUtf8(*page), "the page is well-formed UTF-8");
    const auto plain = buildGalleryPage(head, *neutral->images(), ".");
    fuzz::check(fuzz::markupSkeleton(*page) == fuzz::markupSkeleton(*plain), "addresses leave the markup alone");

    // Read cell by cell, front to back: each search starts after the value before it, so text in an
    // address that looks like markup cannot be taken for the cell's own.
    const std::string_view view = *page;
    std::size_t at = 0;
    const auto next = [&](std::string_view open, std::string_view close) -> std::optional<std::string> {
        const std::size_t from = view.find(open, at);
        if (from == std::string_view::npos) return std::nullopt;
        const std::size_t start = from + open.size();
        const std::size_t stop = view.find(close, start);
        if (stop == std::string_view::npos) return std::nullopt;
        at = stop + close.size();
        return std::string(view.substr(start, stop - start));
    };
    for (std::size_t i = 0; i < count; ++i) {
        const MemoryElement& e = doc->elements[i];
        const std::string expected = text::validUtf8(e.src);
        const auto link = next("height=138><A href=\"", "\"");
        const auto source = next(" hspace=8 src=\"", "\"");
        const auto sizeLine = next("height=18>", "&nbsp;kb");
        fuzz::check(link && source && sizeLine, "one cell per image");
        fuzz::check(fuzz::decodeEntities(*link) == expected, "the link decodes to the address", *link);
        fuzz::check(fuzz::decodeEntities(*source) == expected, "the picture decodes to the address", *source);
        const std::string line = std::to_string(e.height) + "&nbsp;x&nbsp;" + std::to_string(e.width) +
                                 "&nbsp;&nbsp;" + *expectedKilobytes(e.fileSize);
        fuzz::check(*sizeLine == line, "the size line is exact", *sizeLine + " != " + line);
    }
    fuzz::check(view.find("height=138><A href=\"", at) == std::string_view::npos, "no cell beyond the images");
    return 0;
}
