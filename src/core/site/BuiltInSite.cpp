#include "site/BuiltInSite.h"

#include <cctype>

#include "shared/MakerSite.h"
#include "shared/Text.h"
#include "site/FormEncoding.h"
#include "site/SiteAddresses.h"

namespace tessaly::site {
namespace {

constexpr const char* kGetOrHead = "GET, HEAD";
constexpr const char* kPostOnly = "POST";

// Compares the whole of both texts whatever the first difference, so the time taken tells
// nothing about how much of a guessed token was right.
bool sameToken(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}


// The scheme and host of an address ("https://host:1/a" gives "https://host:1").
std::string originOf(const std::string& address) {
    const std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) return address;
    return address.substr(0, address.find('/', scheme + 3));
}

// The pages carry no script, load only the site's own stylesheet and, on the video page, the
// players; the token in their addresses is never sent to another site.
void addPageHeaders(SiteResponse& r) {
    r.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; style-src 'self'; img-src 'self'; frame-src " +
                               originOf(privatePlayerBase()) + "; form-action 'none'; base-uri 'none'");
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("X-Content-Type-Options", "nosniff");
    r.headers.emplace_back("Cache-Control", "no-store");
}

SiteResponse page(int code, const char* reason, std::string body) {
    SiteResponse r;
    r.status = code;
    r.reason = reason;
    r.body = std::move(body);
    addPageHeaders(r);
    return r;
}

}  // namespace

std::string SiteResponse::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (key == name) return value;
    return {};
}

BuiltInSite::BuiltInSite(std::string token, FactsSource facts, ShippedFiles files)
    : m_token(std::move(token)), m_facts(std::move(facts)), m_files(std::move(files)) {}

SiteResponse BuiltInSite::tooLarge() {
    return page(413, "Payload Too Large",
                statusPage(413, "Payload Too Large",
                           "The request is larger than the " + std::to_string(kMaxRequestBody / 1024) +
                               " KB that Tessaly's built-in site reads.",
                           ""));
}

SiteResponse BuiltInSite::status(int code, const char* reason, const std::string& text) const {
    return page(code, reason, statusPage(code, reason, text, "/" + m_token + kStylesheetPath));
}

SiteResponse BuiltInSite::answer(const SiteRequest& request) const {
    // The first segment must be the token; without it the site answers as if nothing were there.
    const std::string& path = request.path;
    const std::size_t segmentEnd = path.find('/', 1);
    if (path.empty() || path[0] != '/' || segmentEnd == std::string::npos ||
        !sameToken(path.substr(1, segmentEnd - 1), m_token))
        return page(404, "Not Found", statusPage(404, "Not Found", "There is no page at this address.", ""));
    if (request.body.size() > kMaxRequestBody) return tooLarge();
    const auto decoded = percentDecode(std::string_view(path).substr(segmentEnd));
    if (!decoded) return status(400, "Bad Request", "The page's address is not correctly encoded.");
    return route(request, *decoded);
}

SiteResponse BuiltInSite::route(const SiteRequest& request, const std::string& path) const {
    const bool get = request.method == "GET" || request.method == "HEAD";
    const bool post = request.method == "POST";
    auto notAllowed = [&](const char* allowed) {
        SiteResponse r = status(405, "Method Not Allowed",
                                "This page does not answer " + request.method + " requests.");
        r.headers.emplace_back("Allow", allowed);
        return r;
    };

    if (path == kWelcomePath) {
        if (!get) return notAllowed(kGetOrHead);
        return page(200, "OK", welcomePage(m_facts ? m_facts() : WelcomeFacts{}));
    }
    if (path == kGuidePath) {
        if (!get) return notAllowed(kGetOrHead);
        return shippedFile("Tessaly.html", "text/html; charset=utf-8");
    }
    if (path == kStylesheetPath) {
        if (!get) return notAllowed(kGetOrHead);
        return shippedFile("site.css", "text/css; charset=utf-8");
    }
    if (path == kWrapperPath) {
        if (!get) return notAllowed(kGetOrHead);
        return wrapper(request);
    }
    if (path == kVideosPath || path == kAlbumPath) {
        if (!post) return notAllowed(kPostOnly);
        if (!request.contentType.empty() && !text::startsWithNoCase(request.contentType, "application/x-www-form-urlencoded"))
            return status(415, "Unsupported Media Type", "This page reads form fields only.");
        return path == kVideosPath ? videos(request) : album(request);
    }
    if (m_more)
        if (auto more = m_more(request, path)) return *more;
    return status(404, "Not Found", "There is no page at this address on Tessaly's built-in site.");
}

SiteResponse BuiltInSite::shippedFile(const std::string& name, const char* contentType) const {
    const auto text = m_files ? m_files(name) : std::nullopt;
    if (!text) return status(404, "Not Found", "The file " + name + " is missing from Tessaly's installed files.");
    SiteResponse r = page(200, "OK", *text);
    r.contentType = contentType;
    return r;
}

// The address is the whole rest of the query as the browser sent it: the page address in it may
// carry its own "&" and "?" parts, which go on to the service unchanged.
SiteResponse BuiltInSite::wrapper(const SiteRequest& request) const {
    constexpr std::string_view key = "url=";
    if (request.query.compare(0, key.size(), key) != 0)
        return status(400, "Bad Request", "Tessaly's tools are opened with their address after \"url=\".");
    const std::string address = request.query.substr(key.size());
    if (!isToolServiceAddress(address)) return page(403, "Forbidden", refusedToolPage(address));
    SiteResponse r = page(302, "Found", redirectPage(address));
    r.headers.emplace_back("Location", address);
    return r;
}

SiteResponse BuiltInSite::videos(const SiteRequest& request) const {
    const auto query = parseForm(request.query);
    const auto fields = parseForm(request.body);
    if (!query || !fields) return status(400, "Bad Request", "The posted fields are not correctly encoded.");
    return page(200, "OK",
                videosPage(formValue(*query, "title"), splitList(formValue(*fields, "websites")),
                           splitList(formValue(*fields, "webTitles"))));
}

SiteResponse BuiltInSite::album(const SiteRequest& request) const {
    const auto query = parseForm(request.query);
    const auto fields = parseForm(request.body);
    if (!query || !fields) return status(400, "Bad Request", "The posted fields are not correctly encoded.");
    return page(200, "OK", albumPage(formValue(*query, "title"), splitList(formValue(*fields, "websites"))));
}

}  // namespace tessaly::site
