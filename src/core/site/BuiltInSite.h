#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "site/SitePages.h"

// The maker's site, built in: what it answers to each request. The server that carries the
// requests lives in the adapters; this part decides every status, header and page, so that it
// can be tested without a network.
//
// Every path starts with the run's token, a random first segment ("/TOKEN/Tessaly.html"), so
// that no other program or page on this computer can guess the site's addresses. Tessaly's own
// window uses these addresses. Another program (the desktop's opener, a browser) is handed a
// one-use ticket address instead ("/open/TICKET"): the browser exchanges it for a session cookie
// and is sent on to the page's address without the token, so that no reusable secret appears on a
// command line or in a browser's history.

namespace tessaly::site {

// A request as the browser sent it.
struct SiteRequest {
    SiteRequest() = default;
    SiteRequest(std::string method, std::string path, std::string query, std::string contentType, std::string body,
                std::string host = {}, std::string origin = {}, std::string cookie = {})
        : method(std::move(method)), path(std::move(path)), query(std::move(query)),
          contentType(std::move(contentType)), body(std::move(body)), host(std::move(host)),
          origin(std::move(origin)), cookie(std::move(cookie)) {}

    std::string method;       // "GET", "POST", ...
    std::string path;         // percent-encoding kept, starting with "/"
    std::string query;        // after the "?", percent-encoding kept; empty when there is none
    std::string contentType;  // the Content-Type header, or empty text
    std::string body;
    std::string host;    // the Host header, empty when none came
    std::string origin;  // the Origin header, empty when none came
    std::string cookie;  // the Cookie header, empty when none came
};

struct SiteResponse {
    int status = 200;
    std::string reason = "OK";
    std::string contentType = "text/html; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Type
    std::string body;

    // The value of header `name` (exact name), or empty text.
    std::string header(const std::string& name) const;
};

// The largest request body the site reads; a larger one is refused with 413.
constexpr std::size_t kMaxRequestBody = 1024 * 1024;

constexpr const char* kWelcomePath = "/Quillet Winner Small.html";
constexpr const char* kGuidePath = "/Tessaly.html";
constexpr const char* kStylesheetPath = "/site.css";
constexpr const char* kWrapperPath = "/Quillet/FreeTessaly.php";
constexpr const char* kVideosPath = "/Quillet/VideosPage.php";
constexpr const char* kAlbumPath = "/Quillet/ImagesPage.php";

class BuiltInSite {
public:
    // Asked at each request of the start page.
    using FactsSource = std::function<WelcomeFacts()>;
    // The text of a file of the shipped site folder ("Tessaly.html", "site.css"), or nothing when
    // it cannot be read.
    using ShippedFiles = std::function<std::optional<std::string>(const std::string& name)>;

    BuiltInSite(std::string token, FactsSource facts, ShippedFiles files);

    const std::string& token() const { return m_token; }

    // Set by the server once it listens on `port`. From then on only requests whose Host names
    // the site (127.0.0.1, localhost or [::1] with this port) are answered, a post is answered only
    // from the site's own pages, and a ticket opens a session whose cookie carries `sessionSecret`.
    void serveOn(std::uint16_t port, std::string sessionSecret);

    // Registers `ticket` (random text) for `target`, a path of the site after the token with its
    // query ("/Tessaly.html"), and returns the ticket's path ("/open/TICKET"). A ticket is good
    // for one request within kTicketLifetime; at most kMaxTickets are kept, the oldest dropped.
    std::string issueTicket(const std::string& target, std::string ticket);
    static constexpr std::chrono::seconds kTicketLifetime{120};
    static constexpr std::size_t kMaxTickets = 32;

    // The answer to one request. Never throws: bad input gets a 4xx page.
    SiteResponse answer(const SiteRequest& request);

    // The answer for a request the server could not read (bad framing, headers too large):
    // `status` with its reason and one sentence.
    static SiteResponse refused(int status, const std::string& reason, const std::string& text);

    // The answer for a request whose body is larger than kMaxRequestBody.
    static SiteResponse tooLarge();

    // More pages (the start page): asked with the decoded path, after the token was checked, for
    // any path the site itself does not know; nothing means there is no such page.
    using MorePages = std::function<std::optional<SiteResponse>(const SiteRequest&, const std::string& path)>;
    void setMorePages(MorePages pages) { m_more = std::move(pages); }

private:
    SiteResponse route(const SiteRequest& request, const std::string& path) const;
    SiteResponse shippedFile(const std::string& name, const char* contentType) const;
    SiteResponse wrapper(const SiteRequest& request) const;
    SiteResponse videos(const SiteRequest& request) const;
    SiteResponse album(const SiteRequest& request) const;
    SiteResponse status(int code, const char* reason, const std::string& text) const;
    bool hostIsOurs(const std::string& host) const;
    bool originIsOurs(const std::string& origin) const;
    bool hasSession(const std::string& cookie) const;
    std::string cookieName() const;
    SiteResponse redeemTicket(const SiteRequest& request, const std::string& ticket);

    struct Ticket {
        std::string ticket;
        std::string target;
        std::chrono::steady_clock::time_point issued;
    };

    std::string m_token;
    std::uint16_t m_port = 0;
    std::string m_sessionSecret;
    std::vector<Ticket> m_tickets;
    std::string m_root;  // the path before the site's own addresses in the request answered now
    FactsSource m_facts;
    ShippedFiles m_files;
    MorePages m_more;
};

}  // namespace tessaly::site
