#pragma once

#include <functional>
#include <string>

#include "shared/SettingsStore.h"

// Addresses of the maker's web site and of the outside services the program opens.
//
// The site is built in: while its window is open the program serves the site's pages itself on
// loopback, and the program sets the root for the run with useMakerSiteRoot before anything
// composes an address. A real remote site can be named instead, with the environment variable
// TESSALY_SITE_ROOT or the setting Tessaly / Site / Root (scheme and host, no trailing slash);
// then nothing is served.
//
// Each service address has an environment variable of its own that replaces it, so that tests
// can stand a service up on loopback; the built-in site's wrapper allows exactly these addresses.

namespace tessaly {

constexpr const char* kMakerSiteRootEnv = "TESSALY_SITE_ROOT";
constexpr const char* kSiteRootSettingApplication = "Tessaly";
constexpr const char* kSiteRootSettingSection = "Site";
constexpr const char* kSiteRootSettingKey = "Root";

// The outside services of the web tool buttons. Each is reached through the wrapper script on the
// maker's site (ToolWrapperPrefix), which gets the service address and the page as they stand.
// A whois lookup; the page address follows the slash.
constexpr const char* kWhoisServiceBase = "https://who.is/whois/";
constexpr const char* kWhoisServiceEnv = "TESSALY_WHOIS_SERVICE";
// An Internet speed test.
constexpr const char* kSpeedTestServiceAddress = "https://www.speedtest.net/";
constexpr const char* kSpeedTestServiceEnv = "TESSALY_SPEED_TEST_SERVICE";
// An IP location lookup (no trailing slash).
constexpr const char* kIpLocationServiceAddress = "https://www.iplocation.net";
constexpr const char* kIpLocationServiceEnv = "TESSALY_IP_LOCATION_SERVICE";
// Scheme and host of a web-page-to-PDF engine (no trailing slash); the request path follows.
constexpr const char* kPdfServiceBase = "https://www.web2pdfconvert.com";
constexpr const char* kPdfServiceEnv = "TESSALY_PDF_SERVICE";

// The video service whose players the video page collects. Player addresses are compared as exact
// text: VideoPlayerPrefix is the form that "embed" elements use (the old Flash player), and
// VideoEmbedPrefix the form that "iframe" elements use today.
constexpr const char* VideoDomain = "youtube.com";
constexpr const char* VideoPlayerPrefix = "http://www.youtube.com/v/";
constexpr const char* VideoEmbedPrefix = "https://www.youtube.com/embed/";
// Where the built-in site's video page embeds its players: the service's privacy-enhanced host,
// which sets no cookies until a video is played. The video id follows the slash.
constexpr const char* kPrivatePlayerBase = "https://www.youtube-nocookie.com/embed/";
constexpr const char* kPrivatePlayerEnv = "TESSALY_PLAYER_BASE";

// Scheme and host of the maker's site, without a trailing slash: the root set for this run with
// useMakerSiteRoot; before that (in tests of single parts) the environment variable
// TESSALY_SITE_ROOT, else empty text.
std::string MakerSiteRoot();

// Where the site's pages go, for the person: "Tessaly's own site on this computer" for a root on
// loopback (the built-in site), else "the maker's site at HOST".
std::string makerSiteDescription();

// Sets the root for the rest of the run (trailing slashes are dropped); empty text goes back to
// the environment variable.
void useMakerSiteRoot(std::string root);

// The address to hand another program (the desktop's opener, a browser) for `address`. The
// built-in site registers, with useAddressesForOtherPrograms, a conversion that turns its own
// addresses, whose token is a reusable secret, into one-use ticket addresses; without one, and
// for any address that is not the built-in site's, the address as it is.
std::string addressForOtherPrograms(const std::string& address);
void useAddressesForOtherPrograms(std::function<std::string(const std::string&)> convert);

// The remote site the person named (TESSALY_SITE_ROOT, else the setting Tessaly / Site / Root),
// without trailing slashes; empty text when none is named, which means the built-in site.
std::string configuredRemoteSiteRoot(SettingsStore& settings);

// MakerSiteRoot() + "/Quillet": the base of the site's post targets; saved in the settings entry.
std::string siteBase();

// The product and tutorial page.
std::string productPageAddress();

// MakerSiteRoot() + "/Quillet/FreeTessaly.php?url=": the wrapper script in front of the services.
std::string ToolWrapperPrefix();

// The advertisement page shown in the preview browser (the two blanks belong to the address).
std::string advertisementPageAddress();

// The service addresses in use: the constants above unless their environment variables are set.
std::string WhoisServiceBase();
std::string SpeedTestServiceAddress();
std::string IpLocationServiceAddress();
std::string PdfServiceBase();
std::string privatePlayerBase();

}  // namespace tessaly
