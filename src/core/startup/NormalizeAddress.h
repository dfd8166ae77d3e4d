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

}  // namespace tessaly
