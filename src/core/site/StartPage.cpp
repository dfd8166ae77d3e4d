/*
 * Serves the two addresses of the start page and builds its markup. `answer` picks the handler by
 * path and method. A GET of the start page scans the browsers through `m_scan` and renders one
 * table row per browser, using `nextStep` for the last column. A posted link form goes to
 * `linkBrowser`, which checks the form's encoding, its token and its browser key, calls `m_link`,
 * and stores the returned sentence in `m_notice`. That notice is shown by every later render of
 * the page until the next post replaces it. Every answer gets the same restrictive headers.
 */
#include "site/StartPage.h"

#include "shared/Escape.h"
#include "shared/Text.h"
#include "site/FormEncoding.h"
#include "site/SitePages.h"

namespace tessaly::site {
namespace {

// Every value put into the page, whether browser names, paths, the token or the notice, passes
// through here before being added to the markup.
std::string html(const std::string& value) { return htmlText(value); }

// The page carries no script and loads only the site's stylesheet; its one form posts to the site
// itself. The token in its address is never sent to another site.
void addStartHeaders(SiteResponse& r) {
    // This list applies to every answer from these two addresses, refusals included, because
    // `answerWith` is the only way they are built.
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
                           "base-uri 'none'; frame-ancestors 'none'");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Cache-Control", "no-store");
}

// This is the single place where a `SiteResponse` for these pages is made, so the headers cannot
// be forgotten on any answer.
SiteResponse answerWith(int code, const char* reason, std::string body) {
    SiteResponse r;
    r.status = code;
    r.reason = reason;
    r.body = std::move(body);
    addStartHeaders(r);
    return r;
}

// The stylesheet address "site.css" is relative, so it resolves beside the refused address, under
// the same token prefix.
SiteResponse refusal(int code, const char* reason, const std::string& text) {
    return answerWith(code, reason, statusPage(code, reason, text, "site.css"));
}

// Every byte is XORed and the results are ORed into `diff`, with no early exit, so the time taken
// does not depend on where the first difference lies. Only a length mismatch returns at once.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// With no known folder, the person gets a description plus the file's name inside it. For example,
// "" and "chromium" give "the extension folder of Tessaly's installation (chromium)".
std::string folderOr(const std::string& extensionFolder, const std::string& sub) {
    if (extensionFolder.empty()) return "the extension folder of Tessaly's installation (" + sub + ")";
    return extensionFolder + "/" + sub;
}

const char* extensionWords(ExtensionPlace place) {
    switch (place) {
        case ExtensionPlace::SystemWide: return "Installed for every user of this computer";
        case ExtensionPlace::Profile: return "Installed in your profile";
        case ExtensionPlace::None: break;
    }
    return "Not installed";
}

}  // namespace

// The checks run in the order the person has to act: the host manifest first, then the extension,
// then pinning. Firefox ESR is matched by its key before the general `firefox` flag, so it gets
// the permanent install rather than the temporary one.
std::string nextStep(const BrowserSetupRow& row, const std::string& extensionFolder) {
    if (!row.hostManifest)
        return row.name + " cannot start Tessaly yet: let it, with the button here (Tessaly writes " + row.name +
               "'s host manifest in your home folder).";
    if (row.extension == ExtensionPlace::None) {
        if (row.key == "firefox-esr")
            return "Add the extension: in about:config set xpinstall.signatures.required to false, then in "
                   "about:addons choose the gear menu, Install Add-on From File..., and pick " +
                   folderOr(extensionFolder, "tessaly.xpi") + ".";
        if (row.firefox)
            return "Add the extension for this session: in about:debugging choose This Firefox, Load Temporary "
                   "Add-on..., and pick " +
                   folderOr(extensionFolder, "firefox/manifest.json") + ".";
        return "Add the extension: open " + row.extensionsPage +
               ", switch on Developer mode, choose Load unpacked and pick the folder " +
               folderOr(extensionFolder, "chromium") + ".";
    }
    if (row.firefox)
        return "Nothing left: restart " + row.name +
               " if it is open, and click the Tessaly button on its toolbar on any page.";
    return "Pin the button: restart " + row.name +
           " if it is open, click the puzzle-piece button (Extensions) on its toolbar, then the pin beside "
           "Tessaly. Then click the Tessaly button on any page.";
}

// The body is built first and then wrapped in the shared header and footer. Relative links
// ("site.css", "Tessaly.html", "link-browser") resolve under the token prefix that the page was
// served at.
std::string startPage(const BrowserSetupFacts& facts, const std::string& token, const std::string& notice) {
    std::string body = "<h1>Welcome to Tessaly</h1>\n";
    body += "<p>Tessaly works with the page you are looking at in your browser: click the Tessaly button on "
            "the browser's toolbar (or press Alt+Shift+Y) on a page, and Tessaly opens its window for it.</p>\n";
    // An empty notice, meaning nothing has been posted yet or the link callback is missing, leaves
    // out the paragraph entirely.
    if (!notice.empty()) body += "<p class=\"notice\" id=\"notice\">" + html(notice) + "</p>\n";
    body += "<h2>Your browsers</h2>\n";
    if (facts.rows.empty()) {
        body += "<p id=\"no-browser\">Tessaly found none of the browsers it works with on this computer: "
                "Chromium, Google Chrome, Brave, Microsoft Edge, Vivaldi, Firefox ESR or Firefox.</p>\n";
    } else {
        body += "<table class=\"browsers\">\n<thead><tr><th>Browser</th><th>Can start Tessaly</th>"
                "<th>Tessaly extension</th><th>Step left</th></tr></thead>\n<tbody>\n";
        for (const BrowserSetupRow& row : facts.rows) {
            body += "<tr id=\"browser-" + html(row.key) + "\"><td class=\"name\">" + html(row.name) + "</td>";
            body += "<td class=\"manifest\">";
            body += row.hostManifest ? "Yes" : "No";
            // When no manifest is in place, `manifestPath` is where the person's own manifest
            // would be written. The "would be " prefix marks it as not yet there.
            if (!row.manifestPath.empty())
                body += std::string("<br><span class=\"address\">") + (row.hostManifest ? "" : "would be ") +
                        html(row.manifestPath) + "</span>";
            body += "</td><td class=\"extension\">" + html(extensionWords(row.extension)) + "</td>";
            body += "<td class=\"step\">" + html(nextStep(row, facts.extensionFolder));
            // A button appears only where Tessaly can take the step itself. It is a POST form that
            // carries the token, so merely following a link never writes a manifest.
            if (!row.hostManifest) {
                body += "<form method=\"post\" action=\"link-browser\">"
                        "<input type=\"hidden\" name=\"token\" value=\"" + html(token) + "\">"
                        "<input type=\"hidden\" name=\"browser\" value=\"" + html(row.key) + "\">"
                        "<button type=\"submit\">Let " + html(row.name) + " start Tessaly</button></form>";
            }
            body += "</td></tr>\n";
        }
        body += "</tbody>\n</table>\n";
    }
    body += "<p>Debian's Chromium and Firefox ESR get the Tessaly extension from Tessaly's package; the other "
            "browsers need the step above once. A browser started before a change sees it after a restart.</p>\n";
    body += "<p class=\"more\"><a href=\"Tessaly.html\">Read the guide to Tessaly</a> &middot; "
            "<a href=\"start.html\">Look again</a></p>\n";

    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>Tessaly</title>\n<link rel=\"stylesheet\" href=\"site.css\">\n";
    page += "</head>\n<body>\n<header class=\"bar\"><span class=\"logo\">T</span> Tessaly</header>\n<main>\n";
    page += body;
    page += "</main>\n<footer>Served by Tessaly on this computer while its window is open.</footer>\n";
    page += "</body>\n</html>\n";
    return page;
}

StartPages::StartPages(std::string token, Scan scan, LinkBrowser link)
    : m_token(std::move(token)), m_scan(std::move(scan)), m_link(std::move(link)) {}

std::optional<SiteResponse> StartPages::answer(const SiteRequest& request, const std::string& path) {
    // HEAD is answered like GET here, so the page is built either way.
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path == kStartPath) {
        if (!get) {
            SiteResponse r = refusal(405, "Method Not Allowed", "This page does not answer " + request.method + " requests.");
            r.headers.emplace_back("Allow", "GET, HEAD");
            return r;
        }
        // Each GET rescans the browsers, so the table reflects changes made since the last visit.
        // A missing scanner shows the "no browser" paragraph.
        return answerWith(200, "OK", startPage(m_scan ? m_scan() : BrowserSetupFacts{}, m_token, m_notice));
    }
    if (path == kLinkBrowserPath) {
        if (request.method != "POST") {
            SiteResponse r = refusal(405, "Method Not Allowed", "This address takes the start page's form only.");
            r.headers.emplace_back("Allow", "POST");
            return r;
        }
        return linkBrowser(request);
    }
    // Any other path is left to the caller's other handlers.
    return std::nullopt;
}

// Checks run from cheapest to costliest: the media type, then the encoding, then the token, and
// only then a browser scan. A failure at any step stops before `m_link` writes anything.
SiteResponse StartPages::linkBrowser(const SiteRequest& request) {
    if (!text::startsWithNoCase(request.contentType, "application/x-www-form-urlencoded"))
        return refusal(415, "Unsupported Media Type", "This address reads form fields only.");
    const auto fields = parseForm(request.body);
    if (!fields) return refusal(400, "Bad Request", "The posted fields are not correctly encoded.");
    // The form carries the run's token as well as its address: a form that another page made
    // cannot know it.
    if (!sameText(formValue(*fields, "token"), m_token))
        return refusal(403, "Forbidden", "The form did not come from Tessaly's start page.");
    // The key must name a browser that a fresh scan still finds. A key taken from an older page,
    // for a browser since removed, is refused.
    const std::string key = formValue(*fields, "browser");
    bool known = false;
    for (const BrowserSetupRow& row : (m_scan ? m_scan() : BrowserSetupFacts{}).rows) known = known || row.key == key;
    if (!known) return refusal(400, "Bad Request", "Tessaly does not know that browser on this computer.");
    // The callback's sentence replaces any earlier notice. With no callback the notice becomes
    // empty, which hides the notice paragraph on the next render.
    m_notice = m_link ? m_link(key) : std::string();
    // The 303 makes the browser fetch the start page with GET. A reload then shows the notice
    // without posting the form again.
    SiteResponse r = answerWith(303, "See Other", statusPage(303, "See Other", "Back to the start page.", "site.css"));
    r.headers.emplace_back("Location", "/" + m_token + kStartPath);
    return r;
}

}  // namespace tessaly::site
