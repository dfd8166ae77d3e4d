#pragma once

#include <string>

// Addresses of the maker's web site and of the outside services the program opens. The site root
// can be overridden with the environment variable TESSALY_SITE_ROOT (scheme and host, no trailing
// slash), so that tests can stand the site up on a loopback server.

namespace tessaly {

constexpr const char* kDefaultMakerSiteRoot = "https://www.tessaly.example";
constexpr const char* kMakerSiteRootEnv = "TESSALY_SITE_ROOT";

// The outside services of the web tool buttons. Each is reached through the wrapper script on the
// maker's site (ToolWrapperPrefix), which gets the service address and the page as they stand.
// A whois lookup; the page address follows the slash.
constexpr const char* kWhoisServiceBase = "https://who.is/whois/";
// An Internet speed test.
constexpr const char* kSpeedTestServiceAddress = "https://www.speedtest.net/";
// An IP location lookup (no trailing slash).
constexpr const char* kIpLocationServiceAddress = "https://www.iplocation.net";
// Scheme and host of a web-page-to-PDF engine (no trailing slash); the request path follows.
constexpr const char* kPdfServiceBase = "https://www.web2pdfconvert.com";

// The video service whose players the video page collects. Player addresses are compared as exact
// text: VideoPlayerPrefix is the form that "embed" elements use (the old Flash player), and
// VideoEmbedPrefix the form that "iframe" elements use today.
constexpr const char* VideoDomain = "youtube.com";
constexpr const char* VideoPlayerPrefix = "http://www.youtube.com/v/";
constexpr const char* VideoEmbedPrefix = "https://www.youtube.com/embed/";

// Scheme and host of the maker's site, without a trailing slash.
std::string MakerSiteRoot();

// MakerSiteRoot() + "/Quillet": the base of the site's post targets; saved in the settings entry.
std::string SiteBase();

// The product and tutorial page.
std::string ProductPageAddress();

// MakerSiteRoot() + "/Quillet/FreeTessaly.php?url=": the wrapper script in front of the services.
std::string ToolWrapperPrefix();

// The advertisement page shown in the preview browser (the two blanks belong to the address).
std::string AdvertisementPageAddress();

}  // namespace tessaly
