#include "startup/NormalizeAddress.h"

#include "shared/Text.h"

namespace tessaly {

std::string NormalizeAddress(const std::string& address) {
    std::string s = text::replaceAll(address, "%20", " ");
    const auto triple = s.rfind("///");
    if (triple != std::string::npos) return text::replaceAll(s.substr(triple + 3), "/", "\\");
    return text::replaceAll(s, "http://", "");
}

bool IsWebBrowserWindow(BrowserWindow& window) { return text::containsNoCase(window.FullName(), "iexplore.exe"); }

void LookUpBrowserWindow(BrowserHost& host, std::string& target, std::shared_ptr<BrowserWindow>& current) {
    auto windows = host.createShellWindows();
    const auto count = windows->Count();
    for (std::int32_t i = 0; i < count; ++i) {
        current = windows->Item(i);
        if (!current || !IsWebBrowserWindow(*current)) continue;
        const std::string shown = NormalizeAddress(current->LocationURL());
        if (target == "about:blank") target.clear();
        if (shown == target) return;
        current = nullptr;
    }
    current = nullptr;
}

std::vector<std::string> ListBrowserPages(BrowserHost& host) {
    auto windows = host.createShellWindows();
    const auto count = windows->Count();
    // The snapshot is taken once, before the list is filled.
    std::vector<std::shared_ptr<BrowserWindow>> snapshot;
    snapshot.reserve(count > 0 ? count : 0);
    for (std::int32_t i = 0; i < count; ++i) snapshot.push_back(windows->Item(i));
    std::vector<std::string> pages;
    for (auto& window : snapshot) {
        if (!window || !IsWebBrowserWindow(*window)) continue;
        const std::string location = window->LocationURL();
        if (text::trim(location).empty()) continue;
        pages.push_back(NormalizeAddress(location));
    }
    return pages;
}

}  // namespace tessaly
