/*
 * Starts the built-in site server in this process and drives it over raw loopback sockets, with no
 * HTTP client library in between. exchange() writes one request and parses the status line,
 * lower-cased headers and a Content-Length body; converse() instead keeps everything the server
 * sends until it closes the connection. The SiteServer fixture starts a fresh server for each
 * test, whose facts callback reads the fixture's `facts` member, so a test that changes `facts`
 * sees the change on its next request. The last test sends the Tutorial and a tool through
 * WebTools, with a script named xdg-open first on PATH, and reads that process's /proc entries to
 * check where the token goes.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <vector>
#include <cstdlib>
#include <optional>

#include "browser_host/MemoryBrowserHost.h"
#include "desktop/DesktopShellOpener.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsEndpoint.h"
#include "preview_window/WebTools.h"
#include "shared/MakerSite.h"
#include "shared/SharedState.h"
#include "site/BuiltInSiteServer.h"
#include "support/GuiHelpers.h"
#include "support/ScopedEnv.h"
#include "support/TestDoubles.h"

// The built-in site on its real server, over real HTTP on loopback: every route, the token, the
// wrapper's allow-list, hostile values, oversized and malformed requests.

namespace tessaly {
namespace {

// Filled by exchange(); when no blank line ending the headers arrives, status stays 0 and headers
// stay empty, so a test can tell a dropped or silent connection from any HTTP status.
struct HttpReply {
    int status = 0;  // 0: no answer
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool closed = false;  // the server closed the connection
};

// Sends `request` as it is on a new connection and reads one answer (pumping events, so the server
// in this process can work). The body is read to its Content-Length; an answer to HEAD has none.
// The requests below name the site as "Host: 127.0.0.1"; the server's port is added here, as a
// browser adds it.
HttpReply exchange(quint16 port, QByteArray request, int ms = 10000) {
    // An answer to HEAD announces a Content-Length but sends no body, so waiting for that many
    // bytes would only end at the timeout.
    const bool head = request.startsWith("HEAD ");
    request.replace("\r\nHost: 127.0.0.1\r\n", "\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    HttpReply reply;
    // If the connection is not made within `ms`, the reply comes back with status 0.
    if (!test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, ms)) return reply;
    socket.write(request);
    QByteArray data;
    // Each pump appends new bytes and re-parses the whole buffer. The reply is complete once the
    // socket is closed, once the request was HEAD, or once the body reaches its length; for
    // example, a header end at offset 100 with Content-Length 20 is complete at 124 bytes.
    auto complete = [&] {
        data += socket.readAll();
        // Closing is checked before looking for the header end, so a server that drops the
        // connection without any answer also ends the wait.
        reply.closed = socket.state() != QAbstractSocket::ConnectedState;
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return reply.closed;
        const QList<QByteArray> lines = data.left(end).split('\n');
        // The status line is skipped by mid(1). A reply with no Content-Length counts as length 0,
        // so it is complete as soon as its headers have arrived.
        const qsizetype length = [&] {
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (line.left(colon).trimmed().toLower() == "content-length") return line.mid(colon + 1).trimmed().toLongLong();
            }
            return qsizetype(0);
        }();
        return reply.closed || head || data.size() >= end + 4 + length;
    };
    // The result is ignored: after a timeout, whatever has arrived is still parsed.
    test::pumpUntil(complete, ms);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return reply;
    const QList<QByteArray> lines = data.left(end).split('\n');
    // The status is the second space-separated field, so "HTTP/1.1 404 Not Found" gives 404; a
    // missing or non-numeric field gives 0.
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        // colon > 0 skips lines that have no header name; a repeated header keeps its last value.
        if (colon > 0) reply.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    // The body is everything after the blank line, so any extra bytes past Content-Length stay in
    // it.
    reply.body = data.mid(end + 4);
    return reply;
}

QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                   const QByteArray& contentType = "application/x-www-form-urlencoded") {
    // Every built request asks for Connection: close, so the server ends the connection after its
    // one answer.
    QByteArray r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    // A POST always carries both headers, even with an empty body, so "Content-Length: 0" is sent
    // for it.
    if (!body.isEmpty() || method == "POST")
        r += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

QByteArray shipped(const QString& name) {
    // The resource directory macro is a string literal joined at compile time; an unreadable file
    // gives an empty array, which then fails the comparisons that use it.
    QFile file(QStringLiteral(TESSALY_RESOURCE_DIR "/site/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SiteServer : public ::testing::Test {
protected:
    // The address holds "&" and markup so the start page's escaping can be checked; the third
    // field is the one TheStartPageShowsTheRunsFactsEscaped later sets as pageFound.
    site::WelcomeFacts facts{"http://shop.example/item?id=7&lang=<i>en</i>", "Linked to Chrome/156.0 at 127.0.0.1:9222.",
                             true};
    std::unique_ptr<BuiltInSiteServer> server;
    QByteArray token;

    void SetUp() override {
        QString error;
        // The callback returns `facts` by value at every call. `server` is declared after `facts`,
        // so it is destroyed first and the callback never reads a destroyed member.
        server = BuiltInSiteServer::start([this] { return facts; }, TESSALY_RESOURCE_DIR "/site", &error);
        ASSERT_TRUE(server) << error.toStdString();
        token = QByteArray::fromStdString(server->token());
    }

    // Both helpers put "/" plus the token in front of the path, the form every route below the
    // token needs.
    HttpReply get(const QByteArray& path) { return exchange(server->port(), request("GET", "/" + token + path)); }
    HttpReply post(const QByteArray& path, const QByteArray& body) {
        return exchange(server->port(), request("POST", "/" + token + path, body));
    }
};

TEST_F(SiteServer, ListensOnLoopbackOnlyUnderARandomToken) {
    EXPECT_EQ(server->address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(server->address().isLoopback());
    EXPECT_NE(server->port(), 0);
    // The token must be exactly 32 lower-case hex digits.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(token)).hasMatch()) << token.toStdString();
    EXPECT_EQ(server->root(), QString("http://127.0.0.1:%1/%2").arg(server->port()).arg(QString::fromLatin1(token)));

    // The second server has an empty facts callback; it gets its own port and token, and the first
    // server's token opens nothing on it.
    auto other = BuiltInSiteServer::start({}, TESSALY_RESOURCE_DIR "/site");
    ASSERT_TRUE(other);
    EXPECT_NE(other->token(), server->token());
    EXPECT_NE(other->port(), server->port());
    EXPECT_EQ(exchange(other->port(), request("GET", "/" + token + "/Tessaly.html")).status, 404)
        << "one run's token does not open another's site";
}

TEST_F(SiteServer, AnswersEveryRoute) {
    struct {
        QByteArray method;
        // The last three cases send no token, only the root, and a well-formed but wrong token;
        // each must get 404.
        QByteArray target;  // after the token; "!" starts a target sent as it is
        QByteArray body;
        int status;
        QByteArray type;
    } cases[] = {
        {"GET", "/Quillet%20Winner%20Small.html", {}, 200, "text/html; charset=utf-8"},
        {"GET", "/Tessaly.html", {}, 200, "text/html; charset=utf-8"},
        {"GET", "/site.css", {}, 200, "text/css; charset=utf-8"},
        {"GET", "/Quillet/FreeTessaly.php?url=https://who.is/whois/shop.example/item?id=7&lang=en", {}, 302, "text/html; charset=utf-8"},
        {"GET", "/Quillet/FreeTessaly.php?url=https://evil.example/", {}, 403, "text/html; charset=utf-8"},
        {"POST", "/Quillet/VideosPage.php?title=", "websites=dQw4w9WgXcQ&webTitles=", 200, "text/html; charset=utf-8"},
        {"POST", "/Quillet/ImagesPage.php?title=Holidays", "websites=a.example", 200, "text/html; charset=utf-8"},
        {"GET", "/Quillet/VideosPage.php?title=", {}, 405, "text/html; charset=utf-8"},
        {"PUT", "/Tessaly.html", "x", 405, "text/html; charset=utf-8"},
        {"DELETE", "/Quillet/ImagesPage.php?title=a", {}, 405, "text/html; charset=utf-8"},
        {"GET", "/nothing.html", {}, 404, "text/html; charset=utf-8"},
        {"GET", "/Quillet/FreeTessaly.php/x", {}, 404, "text/html; charset=utf-8"},
        {"GET", "!/Tessaly.html", {}, 404, "text/html; charset=utf-8"},
        {"GET", "!/", {}, 404, "text/html; charset=utf-8"},
        {"GET", "!/0123456789abcdef0123456789abcdef/Tessaly.html", {}, 404, "text/html; charset=utf-8"},
    };
    for (const auto& c : cases) {
        const QByteArray target = c.target.startsWith('!') ? c.target.mid(1) : "/" + token + c.target;
        const HttpReply r = exchange(server->port(), request(c.method, target, c.body));
        EXPECT_EQ(r.status, c.status) << c.method.toStdString() << " " << target.toStdString();
        EXPECT_EQ(r.headers.value("content-type"), c.type) << target.toStdString();
        // Every answer, refusals included, has an HTML body and this content type.
        EXPECT_FALSE(r.body.isEmpty()) << target.toStdString();
    }

    EXPECT_EQ(get("/Tessaly.html").body, shipped("Tessaly.html")) << "the guide is the shipped file itself";
    EXPECT_EQ(get("/site.css").body, shipped("site.css"));

    // HEAD gives the GET status and the full file's Content-Length, with no body.
    const HttpReply head = exchange(server->port(), request("HEAD", "/" + token + "/Tessaly.html"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(head.headers.value("content-length").toLongLong(), shipped("Tessaly.html").size());

    const HttpReply put = exchange(server->port(), request("PUT", "/" + token + "/Tessaly.html", "x"));
    // A 405 names the methods the static files accept.
    EXPECT_EQ(put.headers.value("allow"), "GET, HEAD");
}

TEST_F(SiteServer, TheStartPageShowsTheRunsFactsEscaped) {
    const HttpReply r = get("/Quillet%20Winner%20Small.html");
    ASSERT_EQ(r.status, 200);
    // The expected text shows "&" as "&amp;" and "<", ">" as "&lt;", "&gt;" inside the address
    // span.
    EXPECT_TRUE(r.body.contains("Tessaly was started for <span class=\"address\">"
                                "http://shop.example/item?id=7&amp;lang=&lt;i&gt;en&lt;/i&gt;</span>"));
    EXPECT_FALSE(r.body.contains("<i>en"));
    EXPECT_TRUE(r.body.contains("Linked to Chrome/156.0 at 127.0.0.1:9222."));
    EXPECT_TRUE(r.headers.value("content-security-policy").contains("default-src 'none'"));
    EXPECT_EQ(r.headers.value("referrer-policy"), "no-referrer");

    // Changing the facts after start shows up on the next request, because the callback is called
    // for each page.
    facts.linkStatus = "Not linked to a browser (none at 127.0.0.1:9222).";
    facts.pageFound = false;
    EXPECT_TRUE(get("/Quillet%20Winner%20Small.html").body.contains("Not linked to a browser (none at 127.0.0.1:9222)."))
        << "asked afresh at each request";
}

TEST_F(SiteServer, TheWrapperRedirectsOnlyToTheServices) {
    struct {
        QByteArray query;
        int status;
        QByteArray location;
    } cases[] = {
        {"url=https://who.is/whois/shop.example/item?id=7&lang=en", 302,
         "https://who.is/whois/shop.example/item?id=7&lang=en"},
        {"url=https://www.speedtest.net/", 302, "https://www.speedtest.net/"},
        {"url=https://www.iplocation.net", 302, "https://www.iplocation.net"},
        {"url=https://www.web2pdfconvert.com/engine?cURL=http://shop.example/a&title=Save%20web%20pages&ref=bookmarklet",
         302, "https://www.web2pdfconvert.com/engine?cURL=http://shop.example/a&title=Save%20web%20pages&ref=bookmarklet"},
        {"url=https://www.iplocation.net.evil.example/", 403, {}},
        {"url=https://www.iplocation.net@evil.example/", 403, {}},
        {"url=http://evil.example/", 403, {}},
        {"url=javascript:alert(1)", 403, {}},
        {"url=data:text/html,%3Cscript%3Ealert(1)%3C/script%3E", 403, {}},
        {"url=//evil.example/", 403, {}},
        {"url=", 403, {}},
        {"address=https://who.is/whois/x", 400, {}},
    };
    for (const auto& c : cases) {
        const HttpReply r = get("/Quillet/FreeTessaly.php?" + c.query);
        EXPECT_EQ(r.status, c.status) << c.query.toStdString();
        EXPECT_EQ(r.headers.value("location"), c.location) << c.query.toStdString();
        EXPECT_FALSE(r.body.contains("<script")) << c.query.toStdString();
        if (c.status == 403) {
            EXPECT_TRUE(r.body.contains("is not one of Tessaly's tools")) << c.query.toStdString();
        }
    }
}

TEST_F(SiteServer, HostileValuesAreShownAsTextNeverAsMarkup) {
    // The comma-separated websites field (%2C) yields five entries here; the title is raw markup.
    HttpReply r = post("/Quillet/ImagesPage.php?title=%3Cscript%3Ealert(1)%3C/script%3E",
                       "websites=javascript%3Aalert(1)%2Cdata%3Atext%2Fhtml%3Bbase64%2CPHNjcmlwdD4%3D%2C"
                       "%22%3E%3Cimg+src%3Dx+onerror%3Dalert(1)%3E%2Cok.example%2Fpage");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.contains("<script"));
    EXPECT_FALSE(r.body.contains("<img"));
    EXPECT_FALSE(r.body.contains("href=\"javascript"));
    EXPECT_FALSE(r.body.contains("href=\"data"));
    EXPECT_TRUE(r.body.contains("<h1>&lt;script&gt;alert(1)&lt;/script&gt;</h1>"));
    EXPECT_TRUE(r.body.contains("&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"));
    // Of the five entries, only one becomes a link.
    EXPECT_EQ(r.body.count("<li class=\"card"), 5) << "the data: address's own comma splits it in two";
    EXPECT_EQ(r.body.count("<a href="), 1);

    // Three video entries and a markup title; only the plain video id is turned into an embedded
    // frame.
    r = post("/Quillet/VideosPage.php?title=%22%3E%3Cscript%3E",
             "websites=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E%2Cjavascript%3Aalert(1)%2CdQw4w9WgXcQ"
             "&webTitles=%3Cb%3Ex%3C%2Fb%3E");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.contains("<script"));
    EXPECT_FALSE(r.body.contains("<b>x"));
    EXPECT_EQ(r.body.count("<iframe"), 1);
    // The exact embed address is only required when kPrivatePlayerEnv is not set in the
    // environment.
    EXPECT_TRUE(r.body.contains("src=\"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ\"") ||
                std::getenv(kPrivatePlayerEnv));
}

TEST_F(SiteServer, BadRequestsGetShortAnswersAndTheServerGoesOn) {
    // Malformed percent-encoding: in a posted body the request is refused; in the address, the
    // server reads a stray "%" as itself, as browsers write it, and it is shown as text.
    EXPECT_EQ(post("/Quillet/ImagesPage.php?title=a", "websites=%E2%8").status, 400);
    EXPECT_EQ(post("/Quillet/VideosPage.php?title=a", "websites=%zz&webTitles=").status, 400);
    // In the query, a bad escape does not refuse the request: the title is shown exactly as sent,
    // including the later valid "%3C".
    HttpReply r = post("/Quillet/ImagesPage.php?title=%zz%3C", "websites=");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("<h1>%zz%3C</h1>")) << "the whole title as it was sent: " << r.body.toStdString();
    // A stray "%" in the path is read as itself, so no file matches and the answer is 404, not
    // 400.
    EXPECT_EQ(get("/Tessaly.html%").status, 404);
    EXPECT_EQ(get("/Tessaly.html%zz").status, 404);
    // Not form fields.
    EXPECT_EQ(exchange(server->port(), request("POST", "/" + token + "/Quillet/ImagesPage.php?title=a", "{}",
                                                "application/json"))
                  .status,
              415);

    // Over 1 MB announced: refused at once, before the body is sent.
    const QByteArray announced = "POST /" + token + "/Quillet/VideosPage.php?title= HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                 "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 1048577\r\n\r\n";
    r = exchange(server->port(), announced);
    EXPECT_EQ(r.status, 413);
    EXPECT_TRUE(r.body.contains("413 Payload Too Large"));

    // Over 1 MB sent.
    r = exchange(server->port(), request("POST", "/" + token + "/Quillet/VideosPage.php?title=",
                                         "websites=" + QByteArray(2 * 1024 * 1024, 'a')));
    EXPECT_EQ(r.status, 413);
    // Over 1 MB in chunks, with no length announced.
    QByteArray chunked = "POST /" + token + "/Quillet/ImagesPage.php?title=a HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                         "Content-Type: application/x-www-form-urlencoded\r\nTransfer-Encoding: chunked\r\n\r\n";
    // 40 chunks of 0x8000 (32768) bytes make 1,310,720 bytes, past the 1,048,576-byte limit, with
    // no length announced up front.
    for (int i = 0; i < 40; ++i) chunked += "8000\r\n" + QByteArray(0x8000, 'b') + "\r\n";
    r = exchange(server->port(), chunked + "0\r\n\r\n");
    EXPECT_EQ(r.status, 413);
    // Exactly 1 MB is read.
    r = post("/Quillet/ImagesPage.php?title=a", "websites=" + QByteArray(1024 * 1024 - 9, 'c'));
    EXPECT_EQ(r.status, 200);

    // Not HTTP at all: refused, and the connection ends.
    r = exchange(server->port(), "HELLO THERE\r\n\r\n", 3000);
    EXPECT_EQ(r.status, 400);

    // The site still answers.
    EXPECT_EQ(get("/Tessaly.html").status, 200);
}

TEST_F(SiteServer, StopsWhenItGoes) {
    const quint16 port = server->port();
    // Destroying the server must close its listening socket; a new connection to the same port
    // then fails within a second.
    server.reset();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 1000));
}


// Everything the server sends on one connection for `request`, until it closes the connection or
// `ms` pass; `closed` tells which.
struct Conversation {
    // Everything received, including several pipelined answers.
    QByteArray data;
    bool closed = false;
};
// Success here is the server closing the connection, not a complete reply, so the caller can tell
// whether the server ended it.
Conversation converse(quint16 port, const QByteArray& request, int ms = 10000) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    Conversation c;
    // The connection wait is a fixed 5000 ms, whatever `ms` is.
    if (!test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000)) return c;
    socket.write(request);
    c.closed = test::pumpUntil(
        [&] {
            c.data += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        },
        ms);
    // Bytes that arrived together with the close are read once more here.
    c.data += socket.readAll();
    return c;
}

TEST_F(SiteServer, HttpOneZeroAndConnectionCloseClientsFinish) {
    const QByteArray host = "Host: 127.0.0.1:" + QByteArray::number(server->port()) + "\r\n";
    const QByteArray page = "/" + token + "/Tessaly.html";
    struct {
        QByteArray request;
        int answers;
    } cases[] = {
        {"GET " + page + " HTTP/1.0\r\n" + host + "\r\n", 1},
        {"GET " + page + " HTTP/1.0\r\n" + host + "Connection: keep-alive\r\n\r\n", 1},
        {"HEAD " + page + " HTTP/1.0\r\n" + host + "\r\n", 1},
        {"GET " + page + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 1},
        {"GET " + page + " HTTP/1.1\r\n" + host + "\r\nGET " + page + " HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n", 2},
        {"POST /" + token + "/Quillet/ImagesPage.php?title=a HTTP/1.0\r\n" + host +
             "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\nwebsites=a", 1},
    };
    for (const auto& c : cases) {
        const Conversation r = converse(server->port(), c.request);
        EXPECT_TRUE(r.closed) << "the server ends the connection: " << c.request.toStdString();
        // Answers start with "HTTP/1.1 200 OK" even to HTTP/1.0 requests.
        EXPECT_EQ(r.data.count("HTTP/1.1 200 OK\r\n"), c.answers) << r.data.left(300).toStdString();
        // "Connection: close" appears exactly once, so only the last answer of a conversation
        // carries it.
        EXPECT_EQ(r.data.count("Connection: close\r\n"), 1) << c.request.toStdString();
    }

    // An HTTP/1.1 client that says nothing of the connection keeps it for its next request.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    QByteArray data;
    // Each page is taken as complete when one more "</html>" has arrived, before the next request
    // goes out on the same socket.
    for (int i = 1; i <= 2; ++i) {
        socket.write("GET " + page + " HTTP/1.1\r\n" + host + "\r\n");
        EXPECT_TRUE(test::pumpUntil([&] {
            data += socket.readAll();
            return data.count("</html>") == i;
        })) << i;
    }
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
    EXPECT_FALSE(data.contains("Connection: close"));
}

TEST_F(SiteServer, RebindingHostsAndForeignOriginsAreRefused) {
    const QByteArray port = QByteArray::number(server->port());
    // Both targets need the token; the tests here vary only the Host and Origin headers.
    const QByteArray page = "/" + token + "/Quillet%20Winner%20Small.html";
    const QByteArray form = "/" + token + "/Quillet/ImagesPage.php?title=a";
    struct {
        QByteArray method, target, headers;
        int status;
    } cases[] = {
        {"GET", page, "Host: 127.0.0.1:" + port, 200},
        {"GET", page, "Host: localhost:" + port, 200},
        {"GET", page, "Host: [::1]:" + port, 200},
        {"GET", page, "Host: evil.example", 421},
        {"GET", page, "Host: evil.example:" + port, 421},
        {"GET", page, "host: 127.0.0.1", 421},  // (lower case: exchange() leaves it without its port)
        {"GET", page, "Host: ", 421},
        {"GET", page, "", 421},
        {"GET", page, "Host: 127.0.0.1:" + port + "\r\nHost: evil.example", 400},
        {"POST", form, "Host: 127.0.0.1:" + port, 200},
        {"POST", form, "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" + port, 200},
        {"POST", form, "Host: 127.0.0.1:" + port + "\r\nOrigin: http://evil.example", 403},
        {"POST", form, "Host: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:1", 403},
        {"POST", form, "Host: evil.example\r\nOrigin: http://evil.example", 421},
    };
    for (const auto& c : cases) {
        // When `headers` is empty, no Host line is sent at all.
        QByteArray r = c.method + " " + c.target + " HTTP/1.1\r\n" + c.headers + (c.headers.isEmpty() ? "" : "\r\n") +
                       "Connection: close\r\n";
        if (c.method == "POST")
            r += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 10\r\n\r\nwebsites=a";
        else
            r += "\r\n";
        const HttpReply reply = exchange(server->port(), r);
        EXPECT_EQ(reply.status, c.status) << c.method.toStdString() << " " << c.headers.toStdString();
        if (c.status != 200) {
            // Refusals do not carry the address from the run's facts.
            EXPECT_FALSE(reply.body.contains("shop.example")) << "nothing of the run is told";
        }
    }
}

TEST_F(SiteServer, MalformedFramingGets400AndTheConnectionEnds) {
    const QByteArray head = "POST /" + token + "/Quillet/ImagesPage.php?title=a HTTP/1.1\r\nHost: 127.0.0.1:" +
                            QByteArray::number(server->port()) +
                            "\r\nContent-Type: application/x-www-form-urlencoded\r\n";
    for (const QByteArray& rest : {
             // A negative length, two different lengths, a length together with chunked encoding,
             // a chunk size that is not hex, and a chunk size of 4 followed by 10 bytes.
             QByteArray("Content-Length: -1\r\n\r\nwebsites=a"),
             QByteArray("Content-Length: 10\r\nContent-Length: 4\r\n\r\nwebsites=a"),
             QByteArray("Content-Length: 10\r\nTransfer-Encoding: chunked\r\n\r\na\r\nwebsites=a\r\n0\r\n\r\n"),
             QByteArray("Transfer-Encoding: chunked\r\n\r\nxa\r\nwebsites=a\r\n0\r\n\r\n"),
             QByteArray("Transfer-Encoding: chunked\r\n\r\n4\r\nwebsites=a\r\n0\r\n\r\n"),
         }) {
        const Conversation r = converse(server->port(), head + rest);
        // Each must be answered with 400 before the connection closes, and the site must still
        // serve pages afterwards.
        EXPECT_TRUE(r.data.startsWith("HTTP/1.1 400 Bad Request\r\n")) << rest.toStdString() << "\n" << r.data.left(200).toStdString();
        EXPECT_TRUE(r.closed) << rest.toStdString();
    }
    EXPECT_EQ(get("/Tessaly.html").status, 200);
}

// Idle connections cost the site nothing it cannot spare: past the cap the one idle longest is
// closed, an idle connection ends after a few seconds, and a request with the token is answered
// all along.
TEST_F(SiteServer, IdleConnectionsAreCappedAndTimedOut) {
    // The sockets stay in a vector so they outlive each step and can be checked after the server
    // has closed them.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    auto open = [&] {
        idle.push_back(std::make_unique<QTcpSocket>());
        idle.back()->connectToHost(QHostAddress::LocalHost, server->port());
    };
    // Up to the cap, one by one: every connection is kept.
    for (int i = 0; i < BuiltInSiteServer::kMaxConnections; ++i) {
        open();
        // Waiting for each connection to be counted before opening the next fixes their arrival
        // order, so idle[0] is the one idle longest.
        ASSERT_TRUE(test::pumpUntil([&] { return server->connectionCount() == std::size_t(i + 1); })) << i;
    }
    // One more: the one idle longest goes, the others stay.
    open();
    EXPECT_TRUE(test::pumpUntil([&] { return idle[0]->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(idle[1]->state(), QAbstractSocket::ConnectedState);
    EXPECT_EQ(server->connectionCount(), std::size_t(BuiltInSiteServer::kMaxConnections));

    // A burst of twice as many: the open ones stay at the cap and the site answers.
    for (int i = 0; i < 2 * BuiltInSiteServer::kMaxConnections; ++i) open();
    auto closedByServer = [&] {
        return std::count_if(idle.begin(), idle.end(),
                             [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    // With cap N, 3N+1 sockets were opened in all; at most N stay open, so at least 2N+1 must be
    // closed by the server.
    EXPECT_TRUE(test::pumpUntil([&] { return closedByServer() >= 2 * BuiltInSiteServer::kMaxConnections + 1; }, 20000))
        << closedByServer() << " closed, " << server->connectionCount() << " open";
    EXPECT_LE(server->connectionCount(), std::size_t(BuiltInSiteServer::kMaxConnections));
    EXPECT_EQ(get("/Tessaly.html").status, 200);

    // Left idle, they all end.
    EXPECT_TRUE(test::pumpUntil([&] { return server->connectionCount() == 0; }, 3 * BuiltInSiteServer::kIdleTimeoutMs))
        << server->connectionCount() << " idle connections are still open";
    // The client side must also see every socket closed, not only the server's count reach zero.
    EXPECT_TRUE(test::pumpUntil([&] { return closedByServer() == qsizetype(idle.size()); }));
}

// The desktop's opener and the browser never see the token: they get a ticket address that works
// once, and the browser goes on with a cookie to the page's address without the token. A stand-in
// for the desktop's opener records its command line and environment while it runs.
TEST_F(SiteServer, NoProgramStartedForTheSiteCarriesTheToken) {
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    QFile opener(bin.filePath("xdg-open"));
    ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
    // The script sends its output to /dev/null, writes its pid to pid.tmp and renames it to pid,
    // so the test never reads a half-written file. It then waits up to 300 times 0.1 s for a stop
    // file, so its /proc entries can be read while it runs.
    opener.write(("#!/bin/sh\nexec >/dev/null 2>&1\necho $$ > '" + bin.filePath("pid.tmp") + "'\nmv '" + bin.filePath("pid.tmp") + "' '" +
                  bin.filePath("pid") + "'\nfor i in $(seq 300); do [ -e '" + bin.filePath("stop") + "' ] && break; sleep 0.1; done\n")
                     .toUtf8());
    opener.close();
    // Owner-only read, write and execute is enough for PATH to run the script.
    opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The temporary directory goes first on PATH so this script is the xdg-open that runs; the
    // site-root variable is unset, so the root can only come from useMakerSiteRoot.
    const test::ScopedEnv path("PATH", (bin.path() + ":" + qEnvironmentVariable("PATH")).toStdString());
    const test::ScopedEnv desktop("XDG_CURRENT_DESKTOP", std::nullopt);
    const test::ScopedEnv rootEnv(kMakerSiteRootEnv, std::nullopt);
    // As the program does: the root is set in the program, not in its environment.
    useMakerSiteRoot(server->root().toStdString());
    useAddressesForOtherPrograms([this](const std::string& a) { return server->addressForOtherPrograms(a); });
    // The destructor clears both program-wide settings even when an ASSERT returns early, so later
    // tests do not see this server's root or address mapping.
    struct Restore {
        ~Restore() {
            useMakerSiteRoot("");
            useAddressesForOtherPrograms({});
        }
    } restore;

    SharedState state;
    state.PageAddress = "shop.example/item";
    test::ScriptedPrompts prompts;
    DesktopShellOpener shell;
    // Linked to no browser (nothing listens at the endpoint), Tutorial goes to the desktop's opener.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 deadPort = closed.serverPort();
    closed.close();
    devtools::DevToolsBrowserHost host(devtools::parseDevToolsEndpoint("127.0.0.1:" + QString::number(deadPort), "test"),
                                       prompts, shell, {1000, 1000, 1000});
    std::string status;
    // The last status text is kept so it can be printed if the pid file never appears.
    WebTools tools(WebToolServices{state, host, prompts, shell, [&](const std::string& s) { status = s; }});

    tools.tutorial();
    ASSERT_TRUE(test::pumpUntil([&] { return QFile::exists(bin.filePath("pid")); }, 20000)) << status;
    QFile pidFile(bin.filePath("pid"));
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    const QByteArray pid = pidFile.readAll().trimmed();
    // cmdline and environ are NUL-separated; they are read while the script is still waiting for
    // the stop file.
    auto procFile = [&](const char* name) {
        QFile f("/proc/" + QString::fromLatin1(pid) + "/" + name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray commandLine = procFile("cmdline");
    const QByteArray environment = procFile("environ");
    // Creating the stop file ends the script's loop; its /proc directory then disappears.
    QFile(bin.filePath("stop")).open(QIODevice::WriteOnly);
    EXPECT_TRUE(test::pumpUntil([&] { return !QFile::exists("/proc/" + QString::fromLatin1(pid)); }, 10000))
        << "the stand-in ends";
    ASSERT_FALSE(commandLine.isEmpty());
    ASSERT_FALSE(environment.isEmpty());
    EXPECT_FALSE(commandLine.contains(token)) << QByteArray(commandLine).replace('\0', ' ').toStdString();
    EXPECT_FALSE(environment.contains(token));
    const QByteArray prefix = "http://127.0.0.1:" + QByteArray::number(server->port()) + "/open/";
    const qsizetype at = commandLine.indexOf(prefix);
    ASSERT_GE(at, 0) << QByteArray(commandLine).replace('\0', ' ').toStdString();
    const QByteArray ticketPath = commandLine.mid(at + prefix.size() - 6).split('\0').first();

    // The browser's side: the ticket, once, for a cookie and the page without the token.
    HttpReply r = exchange(server->port(), request("GET", ticketPath));
    ASSERT_EQ(r.status, 303);
    EXPECT_EQ(r.headers.value("location"), "/Tessaly.html");
    // Only the name=value part before the first ";" is kept, so the attributes are dropped.
    const QByteArray cookie = r.headers.value("set-cookie").split(';').first();
    EXPECT_FALSE(cookie.contains(token));
    r = exchange(server->port(), "GET /Tessaly.html HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie +
                                     "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, shipped("Tessaly.html"));
    // The same ticket used again gets 403.
    EXPECT_EQ(exchange(server->port(), request("GET", ticketPath)).status, 403) << "a ticket works once";

    // A tool opens in a browser window through a ticket too, and ends at the service.
    MemoryBrowserHost linked;
    // This host records each window it creates and each navigation, so the tool's address can be
    // checked without a real browser.
    WebTools linkedTools(WebToolServices{state, linked, prompts, shell, [&](const std::string& s) { status = s; }});
    linkedTools.internetSpeed();
    ASSERT_EQ(linked.created.size(), 1u);
    ASSERT_EQ(linked.created[0]->navigations.size(), 1u);
    const std::string address = linked.created[0]->navigations[0];
    EXPECT_EQ(address.find(server->token()), std::string::npos) << address;
    ASSERT_EQ(address.rfind(prefix.toStdString(), 0), 0u) << address;
    // The ticket gives a 303 to a token-free path; followed with the cookie, that path gives a 302
    // to the speed-test service address.
    r = exchange(server->port(), request("GET", QByteArray::fromStdString(address.substr(prefix.size() - 6))));
    ASSERT_EQ(r.status, 303);
    r = exchange(server->port(), "GET " + r.headers.value("location") + " HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " +
                                     cookie + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.headers.value("location").toStdString(), SpeedTestServiceAddress());
}

}  // namespace
}  // namespace tessaly
