#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpSocket>
#include <cstdlib>
#include <optional>

#include "shared/MakerSite.h"
#include "site/BuiltInSiteServer.h"
#include "support/GuiHelpers.h"

// The built-in site on its real server, over real HTTP on loopback: every route, the token, the
// wrapper's allow-list, hostile values, oversized and malformed requests.

namespace tessaly {
namespace {

struct HttpReply {
    int status = 0;  // 0: no answer
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool closed = false;  // the server closed the connection
};

// Sends `request` as it is on a new connection and reads one answer (pumping events, so the server
// in this process can work). The body is read to its Content-Length; an answer to HEAD has none.
HttpReply exchange(quint16 port, const QByteArray& request, int ms = 10000) {
    const bool head = request.startsWith("HEAD ");
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    HttpReply reply;
    if (!test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, ms)) return reply;
    socket.write(request);
    QByteArray data;
    auto complete = [&] {
        data += socket.readAll();
        reply.closed = socket.state() != QAbstractSocket::ConnectedState;
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end < 0) return reply.closed;
        const QList<QByteArray> lines = data.left(end).split('\n');
        const qsizetype length = [&] {
            for (const QByteArray& line : lines.mid(1)) {
                const qsizetype colon = line.indexOf(':');
                if (line.left(colon).trimmed().toLower() == "content-length") return line.mid(colon + 1).trimmed().toLongLong();
            }
            return qsizetype(0);
        }();
        return reply.closed || head || data.size() >= end + 4 + length;
    };
    test::pumpUntil(complete, ms);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) return reply;
    const QList<QByteArray> lines = data.left(end).split('\n');
    reply.status = lines.value(0).split(' ').value(1).toInt();
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0) reply.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
    }
    reply.body = data.mid(end + 4);
    return reply;
}

QByteArray request(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
                   const QByteArray& contentType = "application/x-www-form-urlencoded") {
    QByteArray r = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    if (!body.isEmpty() || method == "POST")
        r += "Content-Type: " + contentType + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    return r + "\r\n" + body;
}

QByteArray shipped(const QString& name) {
    QFile file(QStringLiteral(TESSALY_RESOURCE_DIR "/site/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class SiteServer : public ::testing::Test {
protected:
    site::WelcomeFacts facts{"http://shop.example/item?id=7&lang=<i>en</i>", "Linked to Chrome/156.0 at 127.0.0.1:9222.",
                             true};
    std::unique_ptr<BuiltInSiteServer> server;
    QByteArray token;

    void SetUp() override {
        QString error;
        server = BuiltInSiteServer::start([this] { return facts; }, TESSALY_RESOURCE_DIR "/site", &error);
        ASSERT_TRUE(server) << error.toStdString();
        token = QByteArray::fromStdString(server->token());
    }

    HttpReply get(const QByteArray& path) { return exchange(server->port(), request("GET", "/" + token + path)); }
    HttpReply post(const QByteArray& path, const QByteArray& body) {
        return exchange(server->port(), request("POST", "/" + token + path, body));
    }
};

TEST_F(SiteServer, ListensOnLoopbackOnlyUnderARandomToken) {
    EXPECT_EQ(server->address(), QHostAddress(QHostAddress::LocalHost));
    EXPECT_TRUE(server->address().isLoopback());
    EXPECT_NE(server->port(), 0);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(QString::fromLatin1(token)).hasMatch()) << token.toStdString();
    EXPECT_EQ(server->root(), QString("http://127.0.0.1:%1/%2").arg(server->port()).arg(QString::fromLatin1(token)));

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
        EXPECT_FALSE(r.body.isEmpty()) << target.toStdString();
    }

    EXPECT_EQ(get("/Tessaly.html").body, shipped("Tessaly.html")) << "the guide is the shipped file itself";
    EXPECT_EQ(get("/site.css").body, shipped("site.css"));

    const HttpReply head = exchange(server->port(), request("HEAD", "/" + token + "/Tessaly.html"));
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(head.headers.value("content-length").toLongLong(), shipped("Tessaly.html").size());

    const HttpReply put = exchange(server->port(), request("PUT", "/" + token + "/Tessaly.html", "x"));
    EXPECT_EQ(put.headers.value("allow"), "GET, HEAD");
}

TEST_F(SiteServer, TheStartPageShowsTheRunsFactsEscaped) {
    const HttpReply r = get("/Quillet%20Winner%20Small.html");
    ASSERT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("Tessaly was started for <span class=\"address\">"
                                "http://shop.example/item?id=7&amp;lang=&lt;i&gt;en&lt;/i&gt;</span>"));
    EXPECT_FALSE(r.body.contains("<i>en"));
    EXPECT_TRUE(r.body.contains("Linked to Chrome/156.0 at 127.0.0.1:9222."));
    EXPECT_TRUE(r.headers.value("content-security-policy").contains("default-src 'none'"));
    EXPECT_EQ(r.headers.value("referrer-policy"), "no-referrer");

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
    EXPECT_EQ(r.body.count("<li class=\"card"), 5) << "the data: address's own comma splits it in two";
    EXPECT_EQ(r.body.count("<a href="), 1);

    r = post("/Quillet/VideosPage.php?title=%22%3E%3Cscript%3E",
             "websites=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E%2Cjavascript%3Aalert(1)%2CdQw4w9WgXcQ"
             "&webTitles=%3Cb%3Ex%3C%2Fb%3E");
    ASSERT_EQ(r.status, 200);
    EXPECT_FALSE(r.body.contains("<script"));
    EXPECT_FALSE(r.body.contains("<b>x"));
    EXPECT_EQ(r.body.count("<iframe"), 1);
    EXPECT_TRUE(r.body.contains("src=\"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ\"") ||
                std::getenv(kPrivatePlayerEnv));
}

TEST_F(SiteServer, BadRequestsGetShortAnswersAndTheServerGoesOn) {
    // Malformed percent-encoding: in a posted body the request is refused; in the address, the
    // server's own parser reads a stray "%" as itself, and it is shown as text.
    EXPECT_EQ(post("/Quillet/ImagesPage.php?title=a", "websites=%E2%8").status, 400);
    EXPECT_EQ(post("/Quillet/VideosPage.php?title=a", "websites=%zz&webTitles=").status, 400);
    HttpReply r = post("/Quillet/ImagesPage.php?title=%zz%3C", "websites=");
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.contains("<h1>%zz%3C</h1>")) << "the whole title as it was sent: " << r.body.toStdString();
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
    for (int i = 0; i < 40; ++i) chunked += "8000\r\n" + QByteArray(0x8000, 'b') + "\r\n";
    r = exchange(server->port(), chunked + "0\r\n\r\n");
    EXPECT_EQ(r.status, 413);
    // Exactly 1 MB is read.
    r = post("/Quillet/ImagesPage.php?title=a", "websites=" + QByteArray(1024 * 1024 - 9, 'c'));
    EXPECT_EQ(r.status, 200);

    // Not HTTP at all: the connection ends without an answer.
    r = exchange(server->port(), "HELLO THERE\r\n\r\n", 3000);
    EXPECT_NE(r.status, 200);

    // The site still answers.
    EXPECT_EQ(get("/Tessaly.html").status, 200);
}

TEST_F(SiteServer, StopsWhenItGoes) {
    const quint16 port = server->port();
    server.reset();
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_FALSE(test::pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 1000));
}

}  // namespace
}  // namespace tessaly
