#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads HTTP/1.0 and HTTP/1.1 requests from the bytes of one connection, strictly: a request line
// of a method, an address starting with "/" and the version; header lines of a name and a value;
// a body framed by exactly one valid Content-Length or by valid chunks. Anything else is refused
// with a status, and the connection is not read further, so that no two readers of the same
// bytes can see different requests.

namespace tessaly::site {

struct HttpRequest {
    std::string method;  // "GET", "POST", ...
    std::string target;  // as sent: "/path?query"
    int minorVersion = 1;  // HTTP/1.0 or HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case, values trimmed
    std::string body;      // without its chunk framing
    bool keepAlive = true;  // false for HTTP/1.0 and for "Connection: close"

    // The value of the header `lowerName`, or empty text; `count` tells how many there were.
    std::string header(std::string_view lowerName, int* count = nullptr) const;
};

class HttpRequestReader {
public:
    enum class State { NeedMore, Complete, Refused };

    // `maxBody`: the largest body read; a larger one, announced or sent, is refused with 413.
    explicit HttpRequestReader(std::size_t maxBody);

    // Takes more bytes of the connection and reads as far as they go.
    State feed(std::string_view bytes);
    State state() const { return m_state; }

    // Whether any byte of a request has come since the last one was taken.
    bool started() const { return m_pos < m_buffer.size() || m_phase != Phase::RequestLine; }
    // True once, when the headers asked for "Expect: 100-continue" and the body is still to come.
    bool takeContinue();

    // The complete request (State::Complete). The reader then goes on with the bytes that followed
    // it, which may make the next request complete at once.
    HttpRequest take();

    // Why the request was refused (State::Refused): 400, 413, 431, 501 or 505, and the reason.
    int refusedStatus() const { return m_refusedStatus; }
    const std::string& refusedReason() const { return m_refusedReason; }
    const std::string& refusedText() const { return m_refusedText; }

    static constexpr std::size_t kMaxHeaderBytes = 64 * 1024;
    static constexpr std::size_t kMaxHeaders = 100;

private:
    enum class Phase { RequestLine, Headers, Body, ChunkSize, ChunkData, ChunkEnd, Trailers, Done };

    void run();
    bool readLine(std::string& line);
    bool requestLine(const std::string& line);
    bool headerLine(const std::string& line);
    bool headersDone();
    bool chunkSize(const std::string& line);
    void refuse(int status, const char* reason, std::string text);

    std::size_t m_maxBody;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_headerBytes = 0;
    Phase m_phase = Phase::RequestLine;
    State m_state = State::NeedMore;
    HttpRequest m_request;
    std::size_t m_remaining = 0;  // body or chunk bytes still to read
    bool m_expectContinue = false;
    int m_refusedStatus = 0;
    std::string m_refusedReason;
    std::string m_refusedText;
};

}  // namespace tessaly::site
