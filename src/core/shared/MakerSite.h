#pragma once

#include <string>

// Addresses of the maker's web site and of the outside services the program opens. The site root
// can be overridden with the environment variable TESSALY_SITE_ROOT (scheme and host, no trailing
// slash), so that tests can stand the site up on a loopback server.

namespace tessaly {

constexpr const char* kDefaultMakerSiteRoot = "https://www.tessaly.example";
constexpr const char* kMakerSiteRootEnv = "TESSALY_SITE_ROOT";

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

// The advertisement page shown in the preview browser (the two blanks belong to the address).
std::string AdvertisementPageAddress();

}  // namespace tessaly
