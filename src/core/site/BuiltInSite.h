#pragma once

#include <cstddef>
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
// that no other program or page on this computer can guess the site's addresses.

namespace tessaly::site {

// A request as the browser sent it.
struct SiteRequest {
    std::string method;       // "GET", "POST", ...
    std::string path;         // percent-encoding kept, starting with "/"
    std::string query;        // after the "?", percent-encoding kept; empty when there is none
    std::string contentType;  // the Content-Type header, or empty text
    std::string body;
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

    // The answer to one request. Never throws: bad input gets a 4xx page.
    SiteResponse answer(const SiteRequest& request) const;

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

    std::string m_token;
    FactsSource m_facts;
    ShippedFiles m_files;
    MorePages m_more;
};

}  // namespace tessaly::site
