#include "site/BuiltInSite.h"

#include <algorithm>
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

SiteResponse BuiltInSite::refused(int status, const std::string& reason, const std::string& text) {
    if (status == 413) return tooLarge();
    return page(status, reason.c_str(), statusPage(status, reason, text, ""));
}

SiteResponse BuiltInSite::status(int code, const char* reason, const std::string& text) const {
    return page(code, reason, statusPage(code, reason, text, m_root + kStylesheetPath));
}

void BuiltInSite::serveOn(std::uint16_t port, std::string sessionSecret) {
    m_port = port;
    m_sessionSecret = std::move(sessionSecret);
}

std::string BuiltInSite::issueTicket(const std::string& target, std::string ticket) {
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_tickets, [&](const Ticket& t) { return now - t.issued > kTicketLifetime; });
    if (m_tickets.size() >= kMaxTickets) m_tickets.erase(m_tickets.begin());
    m_tickets.push_back({ticket, target, now});
    return "/open/" + ticket;
}

// The names the site goes by on this computer, with its port.
bool BuiltInSite::hostIsOurs(const std::string& host) const {
    const std::string port = ":" + std::to_string(m_port);
    const std::string name = text::lowerAscii(host);
    return name == "127.0.0.1" + port || name == "localhost" + port || name == "[::1]" + port;
}

bool BuiltInSite::originIsOurs(const std::string& origin) const {
    return text::startsWithNoCase(origin, "http://") && hostIsOurs(origin.substr(7));
}

// Cookies are kept per host, not per port: the port in the name keeps two runs apart.
std::string BuiltInSite::cookieName() const { return "tessaly_" + std::to_string(m_port); }

bool BuiltInSite::hasSession(const std::string& cookie) const {
    if (m_sessionSecret.empty()) return false;
    const std::string name = cookieName() + "=";
    std::string_view rest = cookie;
    while (!rest.empty()) {
        const std::size_t semicolon = rest.find(';');
        std::string_view item = rest.substr(0, semicolon);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        if (item.starts_with(name) && sameToken(std::string(item.substr(name.size())), m_sessionSecret)) return true;
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return false;
}

// A ticket is spent by its first request, good or not for the page it leads to. The browser gets
// the session cookie and goes on to the page's address, which carries no secret.
SiteResponse BuiltInSite::redeemTicket(const SiteRequest& request, const std::string& ticket) {
    if (request.method != "GET" && request.method != "HEAD") {
        SiteResponse r = page(405, "Method Not Allowed",
                              statusPage(405, "Method Not Allowed", "This address is opened, not posted to.", ""));
        r.headers.emplace_back("Allow", kGetOrHead);
        return r;
    }
    const auto now = std::chrono::steady_clock::now();
    std::erase_if(m_tickets, [&](const Ticket& t) { return now - t.issued > kTicketLifetime; });
    const auto found = std::find_if(m_tickets.begin(), m_tickets.end(),
                                    [&](const Ticket& t) { return sameToken(t.ticket, ticket); });
    if (found == m_tickets.end())
        return page(403, "Forbidden",
                    statusPage(403, "Forbidden",
                               "This address of Tessaly's built-in site works once and for two minutes, and it has "
                               "been used or is too old. Press the button in Tessaly's window again.",
                               ""));
    const std::string target = found->target;
    m_tickets.erase(found);
    SiteResponse r = page(303, "See Other", redirectPage(target));
    r.headers.emplace_back("Location", target);
    r.headers.emplace_back("Set-Cookie", cookieName() + "=" + m_sessionSecret + "; Path=/; HttpOnly; SameSite=Strict");
    return r;
}

SiteResponse BuiltInSite::answer(const SiteRequest& request) {
    const std::string& path = request.path;
    m_root.clear();
    // A page of another site that gets the browser to ask for this one under that site's own name
    // (DNS rebinding) names itself in Host, and is not answered.
    if (m_port != 0 && !hostIsOurs(request.host))
        return page(421, "Misdirected Request",
                    statusPage(421, "Misdirected Request",
                               "Tessaly's built-in site answers only at 127.0.0.1, localhost or [::1] with its port.",
                               ""));
    constexpr std::string_view kTicketPath = "/open/";
    if (m_port != 0 && path.starts_with(kTicketPath)) return redeemTicket(request, path.substr(kTicketPath.size()));

    // The first segment must be the token, or the browser must hold the session's cookie; without
    // either the site answers as if nothing were there.
    const std::size_t segmentEnd = path.find('/', 1);
    const bool tokened = !path.empty() && path[0] == '/' && segmentEnd != std::string::npos &&
                         sameToken(path.substr(1, segmentEnd - 1), m_token);
    const bool session = !tokened && !path.empty() && path[0] == '/' && hasSession(request.cookie);
    if (!tokened && !session)
        return page(404, "Not Found", statusPage(404, "Not Found", "There is no page at this address.", ""));
    if (tokened) m_root = "/" + m_token;
    // A form of another site, or of another program on this computer, may not drive the site.
    // Tessaly's own window posts from its pages on file, whose origin is "null", to the tokened
    // address; a browser in a session posts only from the site's own pages.
    if (request.method == "POST" && m_port != 0) {
        const bool fromOwnWindow = tokened && (request.origin.empty() || request.origin == "null");
        if (!fromOwnWindow && !originIsOurs(request.origin))
            return status(403, "Forbidden", "Tessaly's built-in site takes posts only from its own pages.");
    }
    if (request.body.size() > kMaxRequestBody) return tooLarge();
    const auto decoded = percentDecode(std::string_view(path).substr(tokened ? segmentEnd : 0));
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
