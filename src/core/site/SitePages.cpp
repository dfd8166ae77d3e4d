/*
 * Builds the HTML pages of the built-in site as strings: the welcome page, video and album pages,
 * a refused-tool page, a redirect page and status pages. Each one fills a body and hands it to
 * layout, which wraps it in the shared head, bar and footer. Supplied text goes through html()
 * before it enters markup. Addresses become links or players only after webLink or videoId accepts
 * them, and the rest is shown as text.
 */
#include "site/SitePages.h"

#include "shared/Escape.h"
#include "shared/MakerSite.h"
#include "site/SiteAddresses.h"

namespace tessaly::site {
namespace {

// The single place where plain text is escaped for markup; layout applies it to the title and
// stylesheet but not to the body.
std::string html(const std::string& value) { return htmlText(value); }

// The frame every page shares. `body` is finished markup; `title` is plain text.
std::string layout(const std::string& title, const std::string& stylesheet, const std::string& body) {
    std::string page;
    page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
    page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    page += "<title>" + html(title) + "</title>\n";
    // With an empty stylesheet the page gets no link tag.
    if (!stylesheet.empty()) page += "<link rel=\"stylesheet\" href=\"" + html(stylesheet) + "\">\n";
    page += "</head>\n<body>\n";
    page += "<header class=\"bar\"><span class=\"logo\">T</span> Tessaly</header>\n<main>\n";
    page += body;
    page += "</main>\n<footer>Served by Tessaly on this computer while its window is open.</footer>\n";
    page += "</body>\n</html>\n";
    return page;
}

// Example: 1 gives "1 video"; 0 and 3 give "0 videos" and "3 videos".
std::string counted(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

struct Entry {
    const char* name;
    const char* text;
};

// cssClass is inserted unescaped, unlike the names and texts, so callers pass fixed class names.
std::string definitions(const char* cssClass, std::initializer_list<Entry> entries) {
    std::string out = "<dl class=\"" + std::string(cssClass) + "\">\n";
    for (const Entry& e : entries) out += "<dt>" + html(e.name) + "</dt><dd>" + html(e.text) + "</dd>\n";
    return out + "</dl>\n";
}

}  // namespace

std::vector<std::string> splitList(const std::string& list) {
    std::vector<std::string> items;
    // Empty text gives no items, but empty items inside are kept: "a,,b" gives "a", "", "b", and
    // "a," ends with "". Keeping them keeps positions, so titles split the same way line up with
    // their items by index, as videosPage needs.
    if (list.empty()) return items;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

std::string welcomePage(const WelcomeFacts& facts) {
    std::string body = "<h1>Welcome to Tessaly</h1>\n<section class=\"facts\">\n";
    if (facts.pageUrl.empty())
        body += "<p id=\"page\">Tessaly was started without a page.</p>\n";
    else
        body += "<p id=\"page\">Tessaly was started for <span class=\"address\">" + html(facts.pageUrl) +
                "</span></p>\n";
    body += "<p id=\"browser\"><b>Your browser:</b> " +
            html(facts.linkStatus.empty() ? "Tessaly is not linked to a browser." : facts.linkStatus) + "</p>\n";
    // pageFound is tested first, so its message shows even without a page address; with neither,
    // no tab paragraph is written.
    if (facts.pageFound)
        body += "<p id=\"tab\">The page is open in that browser: Save Page, the image gallery and the video page "
                "work on its tab.</p>\n";
    else if (!facts.pageUrl.empty())
        body += "<p id=\"tab\">The page was not found among the browser's open tabs, so Save Page, the image gallery "
                "and the video page have no tab to work on. Open it in your browser and choose it in the Web Page "
                "menu.</p>\n";
    body += "</section>\n";

    body += "<h2>The buttons</h2>\n";
    body += definitions(
        "buttons",
        {{"Tutorial", "Opens Tessaly's guide in your browser."},
         {"Save As Pdf", "Opens a web-page-to-PDF service for the page in a new browser window."},
         {"Save Page", "Saves the page from your browser's tab into one file that you choose."},
         {"Check Domain", "Opens a whois lookup of the page's address in a new browser window."},
         {"IP Location", "Opens an IP location service in a new browser window."},
         {"Internet Speed", "Opens an Internet speed test in a new browser window."},
         {"Close", "Closes Tessaly (so does Escape)."}});

    body += "<h2>The menus</h2>\n";
    body += definitions(
        "menus",
        {{"File", "Add the page to an album, save it, save it as PDF, close Tessaly."},
         {"Web Page", "The pages open in your browser: choose one to see its image gallery."},
         {"Pages", "The image gallery of the page, a slideshow of its pictures, a page of its videos, an album's "
                   "pages, and this page again (Advertisement)."},
         {"Tools", "Check Domain, Internet Speed and IP Location, as the buttons."},
         {"Help", "The guide, and About Tessaly with its system information."}});
    body += "<p class=\"more\"><a href=\"Tessaly.html\">Read the guide to Tessaly</a></p>\n";
    return layout("Tessaly", "site.css", body);
}

std::string videosPage(const std::string& title, const std::vector<std::string>& items,
                       const std::vector<std::string>& titles) {
    std::vector<std::pair<std::string, std::string>> players;  // id, caption
    std::vector<std::string> skipped;
    // i runs over every item, empty and skipped ones included, so titles[i] still belongs to
    // items[i].
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].empty()) continue;
        const auto id = videoId(items[i]);
        if (!id) {
            skipped.push_back(items[i]);
            continue;
        }
        // A missing or empty title falls back to "Video " and the id.
        const std::string caption = i < titles.size() && !titles[i].empty() ? titles[i] : "Video " + *id;
        players.emplace_back(*id, caption);
    }

    std::string body = "<h1>" + html(title.empty() ? "Videos" : "Videos: " + title) + "</h1>\n";
    if (players.empty()) {
        body += "<p class=\"count\" id=\"count\">There are no videos on this page.</p>\n";
    } else {
        // The count covers every valid video, while the loop below shows at most kMaxPlayers of
        // them.
        body += "<p class=\"count\" id=\"count\">" + counted(players.size(), "video", "videos");
        if (players.size() > kMaxPlayers) body += " (the first " + std::to_string(kMaxPlayers) + " are shown)";
        body += "</p>\n<div class=\"players\">\n";
        // Each player's address is this base followed by the id, escaped as an attribute value.
        const std::string base = privatePlayerBase();
        for (std::size_t i = 0; i < players.size() && i < kMaxPlayers; ++i) {
            body += "<figure class=\"player\"><iframe class=\"player\" src=\"" + html(base + players[i].first) +
                    "\" title=\"" + html(players[i].second) +
                    "\" allow=\"encrypted-media; picture-in-picture; fullscreen\""
                    " referrerpolicy=\"no-referrer\" loading=\"lazy\"></iframe><figcaption>" +
                    html(players[i].second) + "</figcaption></figure>\n";
        }
        body += "</div>\n";
    }
    if (!skipped.empty()) {
        body += "<section class=\"skipped\"><h2>Not shown</h2>\n<p>These items do not name a video of the video "
                "service:</p>\n<ul>\n";
        // Unusable items are listed up to kMaxCards, without a count of the rest.
        for (std::size_t i = 0; i < skipped.size() && i < kMaxCards; ++i)
            body += "<li class=\"address\">" + html(skipped[i]) + "</li>\n";
        body += "</ul></section>\n";
    }
    // The stylesheet path goes one directory up, unlike the welcome page's "site.css".
    return layout(title.empty() ? "Videos" : "Videos: " + title, "../site.css", body);
}

std::string albumPage(const std::string& album, const std::vector<std::string>& items) {
    std::vector<std::string> filed;
    // Empty items are dropped before counting, so the count and the cards cover filed addresses
    // only.
    for (const auto& item : items)
        if (!item.empty()) filed.push_back(item);

    const std::string heading = album.empty() ? "Untitled album" : album;
    std::string body = "<h1>" + html(heading) + "</h1>\n";
    if (filed.empty()) {
        body += "<p class=\"count\" id=\"count\">This album has no pages.</p>\n";
        return layout(heading, "../site.css", body);
    }
    body += "<p class=\"count\" id=\"count\">" + counted(filed.size(), "page", "pages");
    if (filed.size() > kMaxCards) body += " (the first " + std::to_string(kMaxCards) + " are shown)";
    body += "</p>\n<ul class=\"cards\">\n";
    for (std::size_t i = 0; i < filed.size() && i < kMaxCards; ++i) {
        // The link goes to the normalized href, but its text is the address as filed; an address
        // webLink rejects appears only as escaped text.
        if (const auto link = webLink(filed[i])) {
            body += "<li class=\"card\"><span class=\"host\">" + html(link->host) + "</span><a href=\"" +
                    html(link->href) + "\" target=\"_blank\" rel=\"noopener noreferrer\">" + html(filed[i]) +
                    "</a></li>\n";
        } else {
            body += "<li class=\"card plain\"><span class=\"host\">Not a web address</span><span class=\"address\">" +
                    html(filed[i]) + "</span></li>\n";
        }
    }
    body += "</ul>\n";
    return layout(heading, "../site.css", body);
}

std::string refusedToolPage(const std::string& address) {
    std::string body = "<h1>Not one of Tessaly's tools</h1>\n";
    body += "<p>The address <span class=\"address\">" + html(address) +
            "</span> is not one of Tessaly's tools, so Tessaly does not open it.</p>\n";
    body += "<p>Tessaly's tools are:</p>\n<ul class=\"tools\">\n";
    // Lists the same four service addresses that isToolServiceAddress matches against.
    for (const std::string& service :
         {WhoisServiceBase(), SpeedTestServiceAddress(), IpLocationServiceAddress(), PdfServiceBase()})
        body += "<li class=\"address\">" + html(service) + "</li>\n";
    body += "</ul>\n";
    return layout("Not one of Tessaly's tools", "../site.css", body);
}

std::string redirectPage(const std::string& address) {
    // The address goes into the link as given, escaped; this page makes no check of its own.
    return layout("Opening the tool", "../site.css",
                  "<p>Opening <a href=\"" + html(address) + "\">" + html(address) + "</a></p>\n");
}

std::string statusPage(int status, const std::string& reason, const std::string& text, const std::string& stylesheet) {
    // Example: 431 with its reason gives the title and heading "431 Request Header Fields Too
    // Large"; empty text gives an empty paragraph.
    const std::string heading = std::to_string(status) + " " + reason;
    return layout(heading, stylesheet, "<h1>" + html(heading) + "</h1>\n<p>" + html(text) + "</p>\n");
}

}  // namespace tessaly::site
