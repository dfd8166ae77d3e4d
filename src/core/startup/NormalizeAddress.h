#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"

namespace tessaly {

// A browser window's address in the form of a page key: "%20" becomes a blank; a local-file
// address (with "///") keeps what follows its last "///", separators as they are; otherwise every
// "https://" and "http://" goes (exact case). Other schemes keep their prefix.
std::string NormalizeAddress(const std::string& address);

// Whether a normalized address `shown` is the page of `key`: equal, or equal once every "%20" of
// the key is read as a blank (the key itself keeps its "%20").
bool pageKeyMatches(const std::string& shown, const std::string& key);

// True when a shell window is a web browser window (its owner is the browser).
bool isWebBrowserWindow(BrowserWindow& window);

// The lookup shared by both forms of FindBrowserWindow: enumerates the host's windows in their
// order and leaves in `current` the first web browser window whose normalized address matches
// `target` (pageKeyMatches), or none. `target` becomes empty when it is "about:blank" and a web browser window is
// examined. Host failures propagate.
void lookUpBrowserWindow(BrowserHost& host, std::string& target, std::shared_ptr<BrowserWindow>& current);

// The lookup of a start: the browser tab the start came from when there is one and it is still
// open (two tabs may show the same address; the person pressed the button in this one), else the
// lookup by address above. `target` follows the same "about:blank" rule.
void lookUpStartWindow(BrowserHost& host, std::optional<std::int64_t> tabId, std::string& target,
                       std::shared_ptr<BrowserWindow>& current);

// The normalized addresses of the open web browser windows whose address is not blank, in the
// host's order (one entry per window).
std::vector<std::string> listBrowserPages(BrowserHost& host);

// One entry of the Web Page list: the normalized address (the text a pick hands to the lookup)
// and, for the person, the page's title.
struct PageListEntry {
    std::string text;
    std::string title;
};

// The same windows as listBrowserPages, with their titles.
std::vector<PageListEntry> listBrowserPageEntries(BrowserHost& host);

// Puts the list in the order the person sees it in: the browser's own order (windows, then their
// tabs) when the host keeps it, otherwise by title, then address, ignoring case; entries that
// compare equal keep their order. An entry without a title sorts by its address.
void arrangePageList(std::vector<PageListEntry>& pages, bool browserOrder);

// A page title as one line for a menu: control characters and bidirectional marks and embeddings
// dropped, runs of blanks made one, no blank at either end.
std::string cleanPageTitle(const std::string& title);

// `s` (UTF-8) with its middle replaced by "…" when it has more than `limit` characters; the
// result has at most `limit` characters, the start slightly longer than the end.
std::string shortenMiddle(const std::string& s, std::size_t limit);

// Whether the text holds a right-to-left letter (Hebrew, Arabic, Syriac, Thaana...).
bool hasRightToLeftText(const std::string& s);

// The entry's line in the Web Page list: "title — address", or the address alone when there is no
// title or the title is the address. Both are shortened in the middle to their limits. A title with
// right-to-left text is isolated (FSI...PDI) and the address too (LRI...PDI), so that neither
// reorders the other and the address reads whole, left to right.
std::string pageEntryLabel(const std::string& title, const std::string& address, std::size_t titleLimit = 60,
                           std::size_t addressLimit = 100);

}  // namespace tessaly
