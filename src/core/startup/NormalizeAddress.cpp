#include "startup/NormalizeAddress.h"

#include "browser_host/BrowserTabTexts.h"
#include "shared/Text.h"

#include <algorithm>
#include <cstdint>

namespace tessaly {

std::string NormalizeAddress(const std::string& address) {
    std::string s = text::replaceAll(address, "%20", " ");
    // A local file keeps what follows "file:///" with this platform's "/" separator, just as the
    // page key of "file:///home/me/page.html" is "home/me/page.html".
    const auto triple = s.rfind("///");
    // A "///" is checked before the scheme prefixes, so a local file never reaches the replacement
    // below.
    if (triple != std::string::npos) return s.substr(triple + 3);
    // The secure scheme goes first: removing "http://" alone would leave "https://" untouched.
    return text::replaceAll(text::replaceAll(s, "https://", ""), "http://", "");
}

bool pageKeyMatches(const std::string& shown, const std::string& key) {
    if (shown == key) return true;
    // A browser passes addresses on with a blank as "%20"; the shown address has a blank there.
    return key.find("%20") != std::string::npos && shown == text::replaceAll(key, "%20", " ");
}

bool isWebBrowserWindow(BrowserWindow& window) { return text::containsNoCase(window.FullName(), kWebBrowserOwner); }

void lookUpBrowserWindow(BrowserHost& host, std::string& target, std::shared_ptr<BrowserWindow>& current) {
    auto windows = host.createShellWindows();
    const auto count = windows->Count();
    // `current` holds each window in turn and is reset after each miss. On return it is the picked
    // window, or null when nothing matched.
    for (std::int32_t i = 0; i < count; ++i) {
        current = windows->Item(i);
        if (!current || !isWebBrowserWindow(*current)) continue;
        const std::string shown = NormalizeAddress(current->LocationURL());
        // This runs only once a web browser window has been reached, so a host with none of them
        // leaves "about:blank" as it is.
        if (target == "about:blank") target.clear();
        if (pageKeyMatches(shown, target)) {
            current->picked();
            return;
        }
        current = nullptr;
    }
    current = nullptr;
}

void lookUpStartWindow(BrowserHost& host, std::optional<std::int64_t> tabId, std::string& target,
                       std::shared_ptr<BrowserWindow>& current) {
    // The tab from the start wins over an address match. A tab that is gone, or is not a web
    // browser window, falls back to the address lookup.
    if (tabId) {
        current = host.windowOfTab(*tabId);
        if (current && isWebBrowserWindow(*current)) {
            if (target == "about:blank") target.clear();
            current->picked();
            return;
        }
        current = nullptr;
    }
    lookUpBrowserWindow(host, target, current);
}

std::vector<std::string> listBrowserPages(BrowserHost& host) {
    std::vector<std::string> pages;
    for (auto& entry : listBrowserPageEntries(host)) pages.push_back(std::move(entry.text));
    return pages;
}

std::vector<PageListEntry> listBrowserPageEntries(BrowserHost& host) {
    auto windows = host.createShellWindows();
    const auto count = windows->Count();
    // The snapshot is taken once, before the list is filled.
    std::vector<std::shared_ptr<BrowserWindow>> snapshot;
    // `count` is signed, so a negative count reserves nothing.
    snapshot.reserve(count > 0 ? count : 0);
    for (std::int32_t i = 0; i < count; ++i) snapshot.push_back(windows->Item(i));
    std::vector<PageListEntry> pages;
    for (auto& window : snapshot) {
        if (!window || !isWebBrowserWindow(*window)) continue;
        const std::string location = window->LocationURL();
        if (text::trim(location).empty()) continue;
        pages.push_back({NormalizeAddress(location), window->LocationName()});
    }
    return pages;
}

namespace {

std::vector<std::uint32_t> codePoints(const std::string& utf8) {
    const std::string s = text::validUtf8(utf8);
    std::vector<std::uint32_t> out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the sequence length, and each continuation byte adds six bits. For
        // example, C3 A9 gives (0x03 << 6) | 0x29 = 0xE9. The `k` loop also stops at the end of
        // the string.
        std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        std::uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1Fu) : n == 3 ? (c & 0x0Fu) : (c & 0x07u);
        for (std::size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        out.push_back(cp);
        i += n;
    }
    return out;
}

std::string fromCodePoints(const std::vector<std::uint32_t>& cps, std::size_t from, std::size_t to) {
    std::string out;
    for (std::size_t i = from; i < to; ++i) text::appendUtf8(out, cps[i]);
    return out;
}

bool isControl(std::uint32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp < 0xA0); }

// Marks and embeddings that change the direction of what follows them.
bool isBidiControl(std::uint32_t cp) {
    return cp == 0x061C || cp == 0x200E || cp == 0x200F || (cp >= 0x202A && cp <= 0x202E) ||
           (cp >= 0x2066 && cp <= 0x2069);
}

bool isBlank(std::uint32_t cp) { return cp == ' ' || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A); }

bool isRightToLeft(std::uint32_t cp) {
    return (cp >= 0x0590 && cp <= 0x08FF) || (cp >= 0xFB1D && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF) ||
           (cp >= 0x10800 && cp <= 0x10FFF) || (cp >= 0x1E800 && cp <= 0x1EFFF);
}

const char* const kEllipsis = "\u2026";
const char* const kFirstStrongIsolate = "\u2068";
const char* const kLeftToRightIsolate = "\u2066";
const char* const kPopIsolate = "\u2069";

}  // namespace

void arrangePageList(std::vector<PageListEntry>& pages, bool browserOrder) {
    if (browserOrder) return;
    auto key = [](const PageListEntry& e) {
        const std::string title = cleanPageTitle(e.title);
        return text::lowerAscii(title.empty() ? e.text : title);
    };
    std::vector<std::pair<std::pair<std::string, std::string>, PageListEntry>> keyed;
    keyed.reserve(pages.size());
    // Each entry is paired with its key (the lowercased clean title, or the address when the title
    // is empty) and its lowercased address. Entries tie only when both are equal.
    for (auto& e : pages) keyed.push_back({{key(e), text::lowerAscii(e.text)}, std::move(e)});
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    pages.clear();
    for (auto& k : keyed) pages.push_back(std::move(k.second));
}

std::string cleanPageTitle(const std::string& title) {
    std::string out;
    bool pendingBlank = false;
    for (const std::uint32_t cp : codePoints(title)) {
        if (isBidiControl(cp)) continue;
        if (isControl(cp) || isBlank(cp)) {
            // A tab or line break in a title separates words as a blank does.
            pendingBlank = !out.empty();
            continue;
        }
        if (pendingBlank) out += ' ';
        pendingBlank = false;
        text::appendUtf8(out, cp);
    }
    return out;
}

std::string shortenMiddle(const std::string& s, std::size_t limit) {
    const std::vector<std::uint32_t> cps = codePoints(s);
    if (cps.size() <= limit) return text::validUtf8(s);
    if (limit == 0) return {};
    // One place goes to the ellipsis, and the head takes the odd one. With limit 6 and "abcdefgh",
    // kept is 5, head 3 and tail 2, which gives "abc…gh". Limit 1 gives "…" alone.
    const std::size_t kept = limit - 1;
    const std::size_t head = (kept + 1) / 2;
    const std::size_t tail = kept - head;
    return fromCodePoints(cps, 0, head) + kEllipsis + fromCodePoints(cps, cps.size() - tail, cps.size());
}

bool hasRightToLeftText(const std::string& s) {
    const std::vector<std::uint32_t> cps = codePoints(s);
    return std::any_of(cps.begin(), cps.end(), isRightToLeft);
}

std::string pageEntryLabel(const std::string& title, const std::string& address, std::size_t titleLimit,
                           std::size_t addressLimit) {
    const std::string cleanTitle = cleanPageTitle(title);
    const std::string shownAddress = shortenMiddle(address, addressLimit);
    // The title is compared with the unshortened address, so a title equal to the address is not
    // shown twice.
    if (cleanTitle.empty() || cleanTitle == address) return shownAddress;
    const std::string shownTitle = shortenMiddle(cleanTitle, titleLimit);
    if (!hasRightToLeftText(cleanTitle)) return shownTitle + " \u2014 " + shownAddress;
    return std::string(kFirstStrongIsolate) + shownTitle + kPopIsolate + " \u2014 " + kLeftToRightIsolate +
           shownAddress + kPopIsolate;
}

}  // namespace tessaly
