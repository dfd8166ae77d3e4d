#pragma once

#include <string>
#include <vector>

// The pages of the built-in site, all in one look (the stylesheet site.css at the site's root).
// Every value shown is escaped for markup; links and players are made only of addresses that
// passed the checks of SiteAddresses. The pages carry no script.

namespace tessaly::site {

// What the start page tells about this run.
struct WelcomeFacts {
    std::string pageUrl;     // the page Tessaly was started for, as given; empty: none
    std::string linkStatus;  // the status line: the linked browser, or why there is none
    bool pageFound = false;  // whether the page's tab was found in the linked browser
};

// At most this many players and cards are put on a page; a count above says how many came.
constexpr std::size_t kMaxPlayers = 200;
constexpr std::size_t kMaxCards = 2000;

// "/Quillet Winner Small.html": which page, which browser, what the buttons and menus do.
std::string welcomePage(const WelcomeFacts& facts);

// "/Quillet/VideosPage.php": one player per item that names a video, in the posted order, each
// captioned with the title at the same place in `titles` when there is one.
std::string videosPage(const std::string& title, const std::vector<std::string>& items,
                       const std::vector<std::string>& titles);

// "/Quillet/ImagesPage.php": the album's filed addresses as cards.
std::string albumPage(const std::string& album, const std::vector<std::string>& items);

// The wrapper's answer to an address that is not one of the tools.
std::string refusedToolPage(const std::string& address);

// The short body of the wrapper's redirect, for browsers that do not follow it.
std::string redirectPage(const std::string& address);

// A short page for an error answer: its status line and one sentence. `stylesheet` is the
// stylesheet's address (none when empty).
std::string statusPage(int status, const std::string& reason, const std::string& text,
                       const std::string& stylesheet);

// The items of a comma-separated list field, empty ones included ("a,,c" gives a, "", c; "" gives
// none). The pages pass over empty items.
std::vector<std::string> splitList(const std::string& list);

}  // namespace tessaly::site
