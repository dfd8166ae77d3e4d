#pragma once

#include <optional>
#include <string>
#include <string_view>

// The checks an address passes before the built-in site makes anything of it: a link, a video
// player or a redirect. Anything that fails is shown as text only.

namespace tessaly::site {

struct WebLink {
    std::string href;  // the address to link to, http or https
    std::string host;  // its host, lower case, for a card's heading
};

// A filed address as a link: "http://" or "https://" addresses as they are, a page key without a
// scheme ("host/page.html", as the album store keeps them) with "http://" before it. Nothing for
// any other scheme (javascript:, data:, file:, mailto: ...), a local path, an address with a
// user name before its host ("a@b") or with control characters.
std::optional<WebLink> webLink(std::string_view filed);

// The video service's id in an item of the video list: the id itself (maybe followed by a query,
// "ID?rel=0" or "ID&hl=en"), or a whole player, watch or short address of the service. Nothing
// unless it is exactly eleven letters, digits, "-" or "_".
std::optional<std::string> videoId(std::string_view item);

// Whether the wrapper may send the browser on to `address`: it must start with one of the four
// service addresses, and a service address without a trailing slash must be followed by "/",
// "?", "#" or nothing (so "https://service.example.evil" is not the service). The address must
// be made of the characters a browser sends unescaped (no blanks, quotes, "<" or ">").
bool isToolServiceAddress(std::string_view address);

}  // namespace tessaly::site
