/*
 * Parses HTTP/1.x requests step by step from one connection's bytes. feed appends to m_buffer and
 * calls run, which walks a phase machine from m_pos until the bytes run out, the request is
 * Complete, or a check calls refuse. The phases go from request line to headers, then to either a
 * Content-Length body or chunk size, data, end and trailers. Lines come through readLine, and all
 * head phases share one byte budget in m_headerBytes. After Complete the caller calls take, which
 * resets the per-request state, drops the consumed bytes and parses any pipelined bytes at once;
 * after Refused all further input is ignored.
 */
#include "site/HttpFraming.h"

#include <algorithm>

#include "shared/Text.h"

namespace tessaly::site {
namespace {

// Longest partial chunk-size line kept while waiting for its end; past it the body is refused with
// 400.
constexpr std::size_t kMaxChunkSizeLine = 1024;

// The characters of a method or a header name.
bool isTokenChar(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Empty text is no token, so a header line starting with ":" or an empty method is refused.
bool isToken(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isTokenChar(c)) return false;
    return true;
}

// Value of one hex digit in either case, or -1, which ends the digit run in chunkSize.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strips only spaces and tabs, the blanks allowed around a header value.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The comma-separated items of a header value, trimmed and in lower case; empty items dropped.
std::vector<std::string> listItems(std::string_view value) {
    std::vector<std::string> items;
    while (true) {
        // Example: " Close, ,keep-alive" gives "close" and "keep-alive"; the empty middle item is
        // dropped, and the last pass runs with comma at npos and takes the whole rest.
        const std::size_t comma = value.find(',');
        const std::string_view item = trimBlanks(value.substr(0, comma));
        if (!item.empty()) items.push_back(text::lowerAscii(item));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return items;
}

}  // namespace

// Names are compared exactly, so callers pass lower case as headerLine stores it; the first match
// is returned while n counts all of them, which lets headersDone spot a repeated Host.
std::string HttpRequest::header(std::string_view lowerName, int* count) const {
    std::string value;
    int n = 0;
    for (const auto& [name, v] : headers) {
        if (name != lowerName) continue;
        if (n++ == 0) value = v;
    }
    if (count) *count = n;
    return value;
}

HttpRequestReader::HttpRequestReader(std::size_t maxBody) : m_maxBody(maxBody) {}

HttpRequestReader::State HttpRequestReader::feed(std::string_view bytes) {
    // A refused reader never parses again; refuse has already emptied the buffer.
    if (m_state == State::Refused) return m_state;
    // Compacts once the consumed prefix is at least half the buffer, so memory stays bounded on a
    // long connection without shifting on every feed; m_pos is reset with it because all offsets
    // count from the buffer start.
    if (m_pos > 0 && m_pos >= m_buffer.size() / 2) {
        m_buffer.erase(0, m_pos);
        m_pos = 0;
    }
    m_buffer.append(bytes);
    // While a request is Complete and not yet taken, new bytes are only stored; take parses them.
    if (m_state == State::NeedMore) run();
    return m_state;
}

bool HttpRequestReader::takeContinue() {
    // Cleared on every call, so the caller sees true at most once per request, and never after the
    // body has arrived or the request was refused.
    const bool want = m_expectContinue && m_state == State::NeedMore;
    m_expectContinue = false;
    return want;
}

HttpRequest HttpRequestReader::take() {
    HttpRequest done = std::move(m_request);
    m_request = HttpRequest{};
    m_phase = Phase::RequestLine;
    m_state = State::NeedMore;
    m_headerBytes = 0;
    m_remaining = 0;
    m_expectContinue = false;
    // Drops exactly the bytes of the taken request; bytes of a pipelined next request stay and run
    // parses them now, so state() may be Complete again right after take.
    m_buffer.erase(0, m_pos);
    m_pos = 0;
    run();
    return done;
}

void HttpRequestReader::refuse(int status, const char* reason, std::string text) {
    m_state = State::Refused;
    m_refusedStatus = status;
    m_refusedReason = reason;
    m_refusedText = std::move(text);
    // Bytes after a refusal are discarded, so nothing that follows is read as another request.
    m_buffer.clear();
    m_pos = 0;
}

// One line without its end ("\r\n", or a bare "\n"); false when the line has not all come yet.
bool HttpRequestReader::readLine(std::string& line) {
    // A bare "\n" is accepted as a line end; only a "\r" directly before it is stripped.
    const std::size_t end = m_buffer.find('\n', m_pos);
    if (end == std::string::npos) return false;
    std::size_t stop = end;
    // The stop > m_pos test keeps an empty line from looking back before its own start.
    if (stop > m_pos && m_buffer[stop - 1] == '\r') --stop;
    line.assign(m_buffer, m_pos, stop - m_pos);
    m_pos = end + 1;
    return true;
}

void HttpRequestReader::run() {
    std::string line;
    while (m_state == State::NeedMore) {
        const bool inHead = m_phase == Phase::RequestLine || m_phase == Phase::Headers || m_phase == Phase::Trailers;
        if (inHead || m_phase == Phase::ChunkSize) {
            if (!readLine(line)) {
                // No line end has come yet; pending is the partial line waiting in the buffer.
                const std::size_t pending = m_buffer.size() - m_pos;
                // Checked before the line ends so the buffer cannot grow without limit; example:
                // with 65,000 head bytes counted, 600 pending bytes without a newline pass 65,536
                // and give 431.
                if (inHead && m_headerBytes + pending > kMaxHeaderBytes)
                    refuse(431, "Request Header Fields Too Large",
                           "The request's headers are larger than the 64 KB that Tessaly's built-in site reads.");
                else if (!inHead && pending > kMaxChunkSizeLine)
                    refuse(400, "Bad Request", "A chunk of the request's body has no valid size line.");
                return;
            }
            if (inHead) {
                // Each line costs its end as two bytes, even a bare "\n"; the count runs from the
                // request line through the last trailer, since only take resets it.
                m_headerBytes += line.size() + 2;
                if (m_headerBytes > kMaxHeaderBytes) {
                    refuse(431, "Request Header Fields Too Large",
                           "The request's headers are larger than the 64 KB that Tessaly's built-in site reads.");
                    return;
                }
            }
        }
        switch (m_phase) {
            case Phase::RequestLine:
                // Blank lines before a request are passed over.
                if (line.empty()) {
                    // Each blank line adds 2 to m_headerBytes, so up to four leading blank lines
                    // are passed over and a fifth, at 10 bytes, is refused.
                    if (m_headerBytes > 8) refuse(400, "Bad Request", "The request has no request line.");
                    break;
                }
                // On failure requestLine has already refused, which ends the loop.
                if (requestLine(line)) m_phase = Phase::Headers;
                break;
            case Phase::Headers:
                if (line.empty())
                    headersDone();
                else
                    headerLine(line);
                break;
            case Phase::Body:
            case Phase::ChunkData: {
                // Body and chunk data are copied without looking for lines; n is zero when nothing
                // is waiting, and the return then waits for more.
                const std::size_t n = std::min(m_remaining, m_buffer.size() - m_pos);
                m_request.body.append(m_buffer, m_pos, n);
                m_pos += n;
                m_remaining -= n;
                if (m_remaining > 0) return;
                m_phase = m_phase == Phase::Body ? Phase::Done : Phase::ChunkEnd;
                break;
            }
            case Phase::ChunkEnd:
                // A chunk's data must end in exactly "\r\n"; a bare "\n" or any other byte here is
                // refused.
                if (m_buffer.size() - m_pos < 2) return;
                if (m_buffer.compare(m_pos, 2, "\r\n") != 0) {
                    refuse(400, "Bad Request", "A chunk of the request's body is longer than its size says.");
                    return;
                }
                m_pos += 2;
                m_phase = Phase::ChunkSize;
                break;
            case Phase::ChunkSize:
                chunkSize(line);
                break;
            case Phase::Trailers:
                if (line.empty()) {
                    m_phase = Phase::Done;
                } else {
                    // Trailer fields are checked like headers and not kept.
                    const std::size_t colon = line.find(':');
                    // The same name check as headerLine, but with no value check and no header
                    // count; trailer lines do draw on the 64 KB head budget.
                    if (colon == std::string::npos || !isToken(std::string_view(line).substr(0, colon)))
                        refuse(400, "Bad Request", "A trailer of the request's body is not a header line.");
                }
                break;
            case Phase::Done:
                break;
        }
        // Setting Complete ends the loop and leaves any following bytes unread until take.
        if (m_phase == Phase::Done && m_state == State::NeedMore) m_state = State::Complete;
    }
}

bool HttpRequestReader::requestLine(const std::string& line) {
    // Example: "GET /a HTTP/1.1" gives a = 3 and b = 6; exactly two spaces are needed, so "GET  /a
    // HTTP/1.1" finds a third space and is refused.
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? std::string::npos : line.find(' ', a + 1);
    if (b == std::string::npos || line.find(' ', b + 1) != std::string::npos) {
        refuse(400, "Bad Request", "The request line is not a method, an address and a version.");
        return false;
    }
    const std::string_view method = std::string_view(line).substr(0, a);
    const std::string_view target = std::string_view(line).substr(a + 1, b - a - 1);
    const std::string_view version = std::string_view(line).substr(b + 1);
    if (!isToken(method) || method.size() > 32) {
        refuse(400, "Bad Request", "The request's method is not a valid name.");
        return false;
    }
    if (target.empty() || target.front() != '/') {
        refuse(400, "Bad Request", "The request's address does not start with \"/\".");
        return false;
    }
    for (char c : target) {
        // The cast lets bytes of 0x80 and above pass, so non-ASCII bytes of an address are kept;
        // space and every control below it are refused.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
            refuse(400, "Bad Request", "The request's address holds a control character.");
            return false;
        }
    }
    // Requires exactly "HTTP/" and one digit, ".", one digit; a well-formed other version such as
    // HTTP/2.0 or HTTP/1.2 gets past this and is refused with 505 rather than 400.
    if (version.size() != 8 || version.substr(0, 5) != "HTTP/" || version[6] != '.' || version[5] < '0' ||
        version[5] > '9' || version[7] < '0' || version[7] > '9') {
        refuse(400, "Bad Request", "The request line does not end in an HTTP version.");
        return false;
    }
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) {
        refuse(505, "HTTP Version Not Supported", "Tessaly's built-in site speaks HTTP/1.0 and HTTP/1.1.");
        return false;
    }
    m_request.method = std::string(method);
    m_request.target = std::string(target);
    m_request.minorVersion = version[7] - '0';
    return true;
}

bool HttpRequestReader::headerLine(const std::string& line) {
    // Only non-empty lines arrive here, since an empty line ends the headers, so front() is valid.
    if (line.front() == ' ' || line.front() == '\t') {
        refuse(400, "Bad Request", "A header line is folded onto the next line.");
        return false;
    }
    const std::size_t colon = line.find(':');
    // The name must run right up to the colon: "Host : x" has a space in its name and is refused.
    if (colon == std::string::npos || !isToken(std::string_view(line).substr(0, colon))) {
        refuse(400, "Bad Request", "A header line is not a name, a colon and a value.");
        return false;
    }
    const std::string_view value = trimBlanks(std::string_view(line).substr(colon + 1));
    for (char c : value) {
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) {
            refuse(400, "Bad Request", "A header's value holds a control character.");
            return false;
        }
    }
    // Counted before adding, so 100 headers pass and the 101st is refused.
    if (m_request.headers.size() >= kMaxHeaders) {
        refuse(431, "Request Header Fields Too Large", "The request has more than 100 headers.");
        return false;
    }
    m_request.headers.emplace_back(text::lowerAscii(std::string_view(line).substr(0, colon)), std::string(value));
    return true;
}

bool HttpRequestReader::headersDone() {
    HttpRequest& r = m_request;
    int hosts = 0;
    // Only the count is used; the returned first value is dropped.
    r.header("host", &hosts);
    if (hosts > 1) {
        refuse(400, "Bad Request", "The request names more than one Host.");
        return false;
    }

    std::vector<std::string> codings;
    std::vector<std::string> lengths;
    std::vector<std::string> connection;
    std::string expect;
    bool hasEncoding = false;
    for (const auto& [name, value] : r.headers) {
        if (name == "transfer-encoding") {
            hasEncoding = true;
            // Items from every Transfer-Encoding header are pooled, so "gzip" in one and "chunked"
            // in another count as two codings.
            for (auto& item : listItems(value)) codings.push_back(std::move(item));
        } else if (name == "content-length") {
            lengths.push_back(value);
        } else if (name == "connection") {
            for (auto& item : listItems(value)) connection.push_back(std::move(item));
        } else if (name == "expect") {
            expect = text::lowerAscii(value);
        }
    }

    // HTTP/1.0 never keeps the connection; HTTP/1.1 keeps it unless some Connection item is
    // "close".
    r.keepAlive = r.minorVersion == 1;
    for (const std::string& item : connection)
        if (item == "close") r.keepAlive = false;

    bool chunked = false;
    std::size_t length = 0;
    // The mere presence of Transfer-Encoding decides the framing, even with no items; an empty
    // list then fails the codings check with 501.
    if (hasEncoding) {
        if (r.minorVersion == 0) {
            refuse(400, "Bad Request", "An HTTP/1.0 request cannot send its body in chunks.");
            return false;
        }
        if (!lengths.empty()) {
            refuse(400, "Bad Request", "The request gives both a Content-Length and a Transfer-Encoding.");
            return false;
        }
        if (codings.size() != 1 || codings[0] != "chunked") {
            refuse(501, "Not Implemented", "Tessaly's built-in site reads request bodies plain or in chunks only.");
            return false;
        }
        chunked = true;
    } else if (!lengths.empty()) {
        // Each value must be 1 to 18 digits and equal the first as text: two headers of "10" give
        // a 10-byte body, while "10" with "010", or "5, 5" in one header, are refused.
        for (const std::string& value : lengths) {
            const bool digits = !value.empty() && value.size() <= 18 &&
                                value.find_first_not_of("0123456789") == std::string::npos;
            if (!digits || value != lengths.front()) {
                refuse(400, "Bad Request",
                       lengths.size() > 1 ? "The request gives more than one Content-Length."
                                          : "The request's Content-Length is not a number of bytes.");
                return false;
            }
        }
        // Eighteen digits stay within unsigned long long, so stoull cannot throw here.
        length = static_cast<std::size_t>(std::stoull(lengths.front()));
        // A body larger than m_maxBody is refused from its announced length, before any of it is
        // read.
        if (length > m_maxBody) {
            refuse(413, "Payload Too Large", "");
            return false;
        }
    }

    if (chunked) {
        m_phase = Phase::ChunkSize;
    } else if (length > 0) {
        m_phase = Phase::Body;
        m_remaining = length;
    } else {
        m_phase = Phase::Done;
    }
    // Set only while a body is still to be read; takeContinue then reports it once.
    m_expectContinue = expect == "100-continue" && m_phase != Phase::Done;
    return true;
}

bool HttpRequestReader::chunkSize(const std::string& line) {
    std::size_t size = 0;
    std::size_t i = 0;
    // Example: "1a;name=v" reads 1 and a as 26 and leaves ";name=v", which passes; extensions
    // after ";" are not looked at.
    for (; i < line.size() && hexValue(line[i]) >= 0; ++i) {
        // Leading zeros count too: a ninth hex digit is refused with 413 before it is added, so
        // size never needs more than eight digits.
        if (i >= 8) {
            refuse(413, "Payload Too Large", "");
            return false;
        }
        size = size * 16 + static_cast<std::size_t>(hexValue(line[i]));
    }
    std::string_view rest = std::string_view(line).substr(i);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    // No digit at all, or anything other than blanks or ";" after the digits, is refused.
    if (i == 0 || (!rest.empty() && rest.front() != ';')) {
        refuse(400, "Bad Request", "A chunk of the request's body has no valid size line.");
        return false;
    }
    // The limit is on the sum of all chunks so far, so a body sent in many small chunks is refused
    // as soon as it would pass m_maxBody.
    if (m_request.body.size() + size > m_maxBody) {
        refuse(413, "Payload Too Large", "");
        return false;
    }
    // A zero-size chunk ends the body; trailers and a blank line follow.
    if (size == 0) {
        m_phase = Phase::Trailers;
    } else {
        m_phase = Phase::ChunkData;
        m_remaining = size;
    }
    return true;
}

}  // namespace tessaly::site
