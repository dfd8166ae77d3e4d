/*
 * Checks addresses before the built-in site turns them into links, video players or redirects.
 * webLink makes a filed address into an http or https link after checking its scheme, port, user
 * part and host. videoId takes an eleven-character id from a bare id or a service address.
 * isToolServiceAddress matches an address against the service addresses with a boundary check.
 * Every check answers nothing or false when in doubt instead of repairing the input.
 */
#include "site/SiteAddresses.h"

#include <array>

#include "shared/MakerSite.h"
#include "shared/Text.h"

namespace tessaly::site {
namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }


// Empty text counts as all digits, so callers needing a digit test the length themselves.
bool allDigits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// A host name (ASCII letters, digits, ".", "-", "_", or the bytes of a non-ASCII name, which
// the browser turns into its ASCII form) or a bracketed IPv6 address.
bool isHost(std::string_view host) {
    if (host.empty()) return false;
    // Bracket content is only checked for hex digits, ":" and "."; the shortest accepted form
    // holds one character, as in "[1]".
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return false;
        for (char c : host.substr(1, host.size() - 2))
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.')) return false;
        return true;
    }
    // Bytes of 0x80 and above pass one by one, with no check of their encoding.
    for (char c : host) {
        const auto u = static_cast<unsigned char>(c);
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_' || u >= 0x80;
        if (!ok) return false;
    }
    return true;
}

bool isVideoIdChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// The characters an address carries as a browser sends it: letters, digits, the reserved and
// unreserved marks and "%" of the escapes. Blanks, quotes, "<", ">" and control characters are
// always sent escaped.
bool isAddressChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("-._~:/?#[]@!$&'()*+,;=%").find(c) != std::string_view::npos;
}

}  // namespace

std::optional<WebLink> webLink(std::string_view filed) {
    const std::string_view text = trimmed(filed);
    // A leading "/" or "\" marks a local or network path, not a page key.
    if (text.empty() || text.front() == '/' || text.front() == '\\') return std::nullopt;
    for (char c : text)
        if (isControl(static_cast<unsigned char>(c))) return std::nullopt;

    std::string href;
    std::size_t authorityStart = 0;
    const std::size_t schemeEnd = text.find("://");
    if (schemeEnd != std::string_view::npos && schemeEnd < text.find_first_of("/?#\\")) {
        if (!text::startsWithNoCase(text, "http://") && !text::startsWithNoCase(text, "https://")) return std::nullopt;
        // The address is kept as written, scheme case included.
        href = std::string(text);
        authorityStart = schemeEnd + 3;
    } else {
        // A page key has no scheme. A ":" before the path belongs to a port ("host:8080/"); any
        // other is a scheme of its own (javascript:, data:, mailto:) or a drive letter (C:/).
        const std::string_view authority = text.substr(0, text.find_first_of("/?#\\"));
        if (authority.empty()) return std::nullopt;
        // In a bracketed host the search starts at "]", so IPv6 colons are not taken for a port;
        // "C:/x" has an empty port and "mailto:a" has port "a", and both give nothing.
        const std::size_t colon = authority.find(':', authority.front() == '[' ? authority.find(']') : 0);
        if (colon != std::string_view::npos) {
            const std::string_view port = authority.substr(colon + 1);
            if (port.empty() || !allDigits(port)) return std::nullopt;
        }
        href = "http://" + std::string(text);
        authorityStart = 7;
    }

    const std::string_view rest = std::string_view(href).substr(authorityStart);
    const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
    if (authority.find('@') != std::string_view::npos) return std::nullopt;
    std::string_view host = authority;
    // The last colon is a port only if no "]" follows it: "[::1]:80" has port "80", while in
    // "[::1]" the whole text is the host.
    const std::size_t portColon = authority.rfind(':');
    if (portColon != std::string_view::npos && authority.find(']', portColon) == std::string_view::npos) {
        const std::string_view port = authority.substr(portColon + 1);
        if (port.size() > 5 || !allDigits(port)) return std::nullopt;
        host = authority.substr(0, portColon);
    }
    if (!isHost(host)) return std::nullopt;

    WebLink link;
    link.href = std::move(href);
    link.host += text::lowerAscii(host);
    return link;
}

std::optional<std::string> videoId(std::string_view item) {
    std::string_view text = trimmed(item);
    // Whole addresses of the service: the id follows one of these.
    static constexpr std::array<std::string_view, 6> kIdStarts = {
        "youtube.com/embed/", "youtube-nocookie.com/embed/", "youtube.com/v/", "youtube.com/shorts/",
        "youtu.be/",          "watch?v="};
    for (std::string_view start : kIdStarts) {
        const std::size_t at = text.find(start);
        if (at != std::string_view::npos) {
            text = text.substr(at + start.size());
            break;
        }
    }
    // A bare id keeps only what precedes its query, fragment or path, so an id followed by
    // "?rel=0" works the same.
    text = text.substr(0, text.find_first_of("?&#/"));
    if (text.size() != 11) return std::nullopt;
    for (char c : text)
        if (!isVideoIdChar(c)) return std::nullopt;
    return std::string(text);
}

bool isToolServiceAddress(std::string_view address) {
    // Characters are checked first, so a blank, quote, "<" or ">" anywhere fails before any prefix
    // test.
    for (char c : address)
        if (!isAddressChar(c)) return false;
    const std::string services[] = {WhoisServiceBase(), SpeedTestServiceAddress(), IpLocationServiceAddress(),
                                    PdfServiceBase()};
    for (const std::string& service : services) {
        // An empty service address matches nothing.
        if (service.empty() || address.substr(0, service.size()) != service) continue;
        if (service.back() == '/') return true;
        const std::string_view after = address.substr(service.size());
        if (after.empty() || after.front() == '/' || after.front() == '?' || after.front() == '#') return true;
    }
    return false;
}

}  // namespace tessaly::site
