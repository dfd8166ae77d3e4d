#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "site/BuiltInSite.h"

// The start page of the built-in site, shown in Tessaly's window when the program is started with
// no page (from the desktop menu): for each browser on this computer, whether it can start Tessaly
// (its native messaging host manifest), whether the Tessaly extension is there for it, and the one
// step left. Where Tessaly can take that step itself (writing the person's own host manifest), the
// page has a button: a form posted to the site under its token, never a link that acts.

namespace tessaly::site {

constexpr const char* kStartPath = "/start.html";
constexpr const char* kLinkBrowserPath = "/link-browser";

// Where the Tessaly extension is for one browser, as far as files tell.
enum class ExtensionPlace {
    None,        // no trace of it
    SystemWide,  // installed for every user (the package's folder that the browser loads)
    Profile      // in one of the person's profiles
};

// One browser installed on this computer.
struct BrowserSetupRow {
    std::string key;   // "chromium", "chrome", "brave", "edge", "vivaldi", "firefox-esr", "firefox"
    std::string name;  // "Chromium", "Google Chrome", ...
    bool firefox = false;
    bool hostManifest = false;        // a manifest that names an existing Tessaly program is in place
    std::string manifestPath;         // that manifest, else where the person's own one goes
    ExtensionPlace extension = ExtensionPlace::None;
    std::string extensionsPage;       // "chrome://extensions", "about:addons", ...
};

struct BrowserSetupFacts {
    std::vector<BrowserSetupRow> rows;
    // The folder that holds the extension's builds ("/usr/share/tessaly/extension"), or empty text
    // when Tessaly does not know it.
    std::string extensionFolder;
};

// The one step left for `row`, in words.
std::string nextStep(const BrowserSetupRow& row, const std::string& extensionFolder);

// The page itself. `notice` (may be empty) says how the last step taken from the page went.
std::string startPage(const BrowserSetupFacts& facts, const std::string& token, const std::string& notice);

// The start page's two addresses on the built-in site: "GET /start.html" shows it,
// "POST /link-browser" (fields `token` and `browser`) writes the browser's host manifest and
// sends the browser back to the page (303).
class StartPages {
public:
    using Scan = std::function<BrowserSetupFacts()>;
    // Writes the person's host manifest for the browser with this key; returns the sentence the
    // page then shows (what was written, or why not).
    using LinkBrowser = std::function<std::string(const std::string& key)>;

    StartPages(std::string token, Scan scan, LinkBrowser link);

    // The answer for `path` (decoded, without the token), or nothing when it is not one of these
    // pages.
    std::optional<SiteResponse> answer(const SiteRequest& request, const std::string& path);

private:
    SiteResponse linkBrowser(const SiteRequest& request);

    std::string m_token;
    Scan m_scan;
    LinkBrowser m_link;
    std::string m_notice;
};

}  // namespace tessaly::site
