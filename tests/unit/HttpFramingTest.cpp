/*
 * Tests HttpRequestReader through feed(), which takes the next bytes and answers with a State:
 * NeedMore, Complete or Refused. Every case is run with the bytes fed at once and again cut into
 * small pieces, so a result that changes with the cut fails. After Complete, take() gives one
 * HttpRequest, and the reader goes on with any bytes left over. After Refused, refusedStatus()
 * gives the HTTP status to send, and the reader reads nothing more.
 */
#include <gtest/gtest.h>

#include <string>

#include "site/HttpFraming.h"

// Reading requests from a connection's bytes: what is one request, what is refused, and that the
// bytes may come in any pieces.

namespace tessaly::site {
namespace {

using State = HttpRequestReader::State;

// Body limit for every reader here. A Content-Length of 1001 gives 413, and so do chunks that pass
// 1000 in total: hex 3E9 is 1001 alone, and 1F4 (500) plus 1F5 (501) makes 1001.
constexpr std::size_t kMax = 1000;

// Feeds `bytes` in pieces of `step` bytes (all at once for 0).
State feedAll(HttpRequestReader& reader, const std::string& bytes, std::size_t step = 0) {
    // A step of 0 means one feed call with everything.
    if (step == 0) return reader.feed(bytes);
    State s = State::NeedMore;
    // Only the state after the last piece is returned, and substr clamps the last piece: 10 bytes
    // with step 7 go as 7 then 3.
    for (std::size_t at = 0; at < bytes.size(); at += step) s = reader.feed(std::string_view(bytes).substr(at, step));
    return s;
}

// HTTP/1.0 stays closed even when it asks for keep-alive, and a Close anywhere in the Connection
// list wins. Also accepted: a leading empty line, bare LF line ends, a repeated equal
// Content-Length, chunk extensions, trailers, upper-case hex sizes and "Chunked" in any case.
TEST(HttpFraming, ReadsRequestsWhole) {
    struct {
        std::string bytes;
        std::string method, target, body;
        bool keepAlive;
    } cases[] = {
        {"GET /a?b=1 HTTP/1.1\r\nHost: h:1\r\n\r\n", "GET", "/a?b=1", "", true},
        {"GET / HTTP/1.0\r\n\r\n", "GET", "/", "", false},
        {"GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", "GET", "/", "", false},
        {"GET / HTTP/1.1\r\nConnection: Keep-Alive, Close\r\n\r\n", "GET", "/", "", false},
        {"\r\nGET / HTTP/1.1\nHost: x\n\n", "GET", "/", "", true},
        {"POST /p HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "POST", "/p", "hello", true},
        {"POST /p HTTP/1.0\r\nContent-Length: 3\r\nContent-Length: 3\r\n\r\nabc", "POST", "/p", "abc", false},
        {"POST /p HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;ext=1\r\nde\r\n0\r\nX-T: 1\r\n\r\n", "POST",
         "/p", "abcde", true},
        {"POST /p HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\nA\r\n0123456789\r\n0\r\n\r\n", "POST", "/p",
         "0123456789", true},
    };
    for (const auto& c : cases) {
        // Steps of 1 and 7 split the CRLFs, the chunk sizes and the body at many different points.
        for (std::size_t step : {std::size_t(0), std::size_t(1), std::size_t(7)}) {
            HttpRequestReader reader(kMax);
            ASSERT_EQ(feedAll(reader, c.bytes, step), State::Complete) << c.bytes << " step " << step;
            const HttpRequest r = reader.take();
            EXPECT_EQ(r.method, c.method);
            EXPECT_EQ(r.target, c.target);
            EXPECT_EQ(r.body, c.body) << c.bytes;
            EXPECT_EQ(r.keepAlive, c.keepAlive) << c.bytes;
            // With no bytes left over, the reader is back to waiting and has not begun a new
            // request.
            EXPECT_EQ(reader.state(), State::NeedMore);
            EXPECT_FALSE(reader.started());
        }
    }
}

// 400 is for lengths that are malformed or disagree, bad chunks, chunked on HTTP/1.0, bad headers
// and bad targets. 501 is for any transfer coding other than a single chunked. 413 is for a body
// over kMax, 505 for HTTP/2.0, and 431 for a request line or header of 70 KiB.
TEST(HttpFraming, RefusesAmbiguousOrMalformedFraming) {
    struct {
        std::string bytes;
        int status;
    } cases[] = {
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 3, 3\r\n\r\nabc", 400},
        {"POST / HTTP/1.1\r\nContent-Length: +3\r\n\r\nabc", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 0x3\r\n\r\nabc", 400},
        {"POST / HTTP/1.1\r\nContent-Length:\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n-1\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabc\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked, chunked\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nTransfer-Encoding:\r\n\r\n", 501},
        {"POST / HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 1001\r\n\r\n", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3E9\r\n", 413},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n1F4\r\n" + std::string(500, 'a') + "\r\n1F5\r\n", 413},
        {"GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\r\n folded\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nBad Name: a\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\x01" "b\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", 400},
        {"GET /a b HTTP/1.1\r\n\r\n", 400},
        {"GET http://evil.example/ HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 505},
        {"GET / HTTQ/1.1\r\n\r\n", 400},
        {"HELLO THERE\r\n\r\n", 400},
        {"GET /" + std::string(70 * 1024, 'a') + " HTTP/1.1\r\n\r\n", 431},
        {"GET / HTTP/1.1\r\nX: " + std::string(70 * 1024, 'a'), 431},
    };
    for (const auto& c : cases) {
        for (std::size_t step : {std::size_t(0), std::size_t(3)}) {
            HttpRequestReader reader(kMax);
            EXPECT_EQ(feedAll(reader, c.bytes, step), State::Refused) << c.bytes.substr(0, 120) << " step " << step;
            EXPECT_EQ(reader.refusedStatus(), c.status) << c.bytes.substr(0, 120);
            // A refusal is final: even a well-formed request fed afterwards is not read.
            EXPECT_EQ(reader.feed("GET / HTTP/1.1\r\n\r\n"), State::Refused) << "nothing more is read";
        }
    }
}

// A single feed holds two whole requests and part of a third. They are handed out one by one in
// order, and the state stays Complete while one is still waiting.
TEST(HttpFraming, PipelinedRequestsComeOneByOneAndContinueIsAskedOnce) {
    HttpRequestReader reader(kMax);
    ASSERT_EQ(reader.feed("GET /1 HTTP/1.1\r\n\r\nPOST /2 HTTP/1.1\r\nContent-Length: 2\r\n\r\nokGET /3 HT"),
              State::Complete);
    EXPECT_EQ(reader.take().target, "/1");
    ASSERT_EQ(reader.state(), State::Complete);
    const HttpRequest second = reader.take();
    EXPECT_EQ(second.target, "/2");
    EXPECT_EQ(second.body, "ok");
    EXPECT_EQ(reader.state(), State::NeedMore);
    // NeedMore with started() true: "GET /3 HT" is held until the rest of it arrives.
    EXPECT_TRUE(reader.started());
    ASSERT_EQ(reader.feed("TP/1.1\r\n\r\n"), State::Complete);
    EXPECT_EQ(reader.take().target, "/3");

    // With the headers read and the body still missing, Expect: 100-continue makes takeContinue()
    // true once, and false on every later call.
    ASSERT_EQ(reader.feed("POST /4 HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n"), State::NeedMore);
    EXPECT_TRUE(reader.takeContinue());
    EXPECT_FALSE(reader.takeContinue());
    ASSERT_EQ(reader.feed("ab"), State::Complete);
    EXPECT_EQ(reader.take().body, "ab");
}

}  // namespace
}  // namespace tessaly::site
