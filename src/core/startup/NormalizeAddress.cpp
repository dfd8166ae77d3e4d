#include "startup/NormalizeAddress.h"

#include "browser_host/BrowserTabTexts.h"
#include "shared/Text.h"

namespace tessaly {

std::string NormalizeAddress(const std::string& address) {
    std::string s = text::replaceAll(address, "%20", " ");
    // A local file keeps what follows "file:///" with this platform's "/" separator, just as the
    // page key of "file:///home/me/page.html" is "home/me/page.html".
    const auto triple = s.rfind("///");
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
    for (std::int32_t i = 0; i < count; ++i) {
        current = windows->Item(i);
        if (!current || !isWebBrowserWindow(*current)) continue;
        const std::string shown = NormalizeAddress(current->LocationURL());
        if (target == "about:blank") target.clear();
        if (pageKeyMatches(shown, target)) return;
        current = nullptr;
    }
    current = nullptr;
}

void lookUpStartWindow(BrowserHost& host, std::optional<std::int64_t> tabId, std::string& target,
                       std::shared_ptr<BrowserWindow>& current) {
    if (tabId) {
        current = host.windowOfTab(*tabId);
        if (current && isWebBrowserWindow(*current)) {
            if (target == "about:blank") target.clear();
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

}  // namespace tessaly
