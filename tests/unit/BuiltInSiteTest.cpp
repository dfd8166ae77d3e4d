/*
 * Checks form decoding, address checks and the answers of BuiltInSite, all through direct calls
 * with no socket. The Site fixture builds the site with a fixed token and two lambdas that read
 * the fixture's facts and files members, so a test can change either one between requests. Its get
 * and post helpers put the token in front of every path. ServedSite calls serveOn first, and from
 * then on the site checks the Host header, the origin of posts, one-use tickets and a session
 * cookie named after the port.
 */
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include "shared/MakerSite.h"
#include "site/BuiltInSite.h"
#include "site/FormEncoding.h"
#include "site/SiteAddresses.h"
#include "support/ScopedEnv.h"
#include "support/TestDoubles.h"

// The built-in site without a network: reading what browsers send, the address checks, and the
// answer to every kind of request. Tests/integration/BuiltInSiteServerTest runs the same site over
// real HTTP.

namespace tessaly::site {
namespace {

using EnvOverride = test::ScopedEnv;

// Counts occurrences that do not overlap, because each search resumes after the end of the
// previous match: "aaaa" holds "aa" twice.
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// Hex digits may be in either case ("%3e"), multibyte escapes come out as raw bytes, and "+" stays
// a plus. Any "%" that is not followed by two hex digits fails the whole text: a trailing "%",
// "%4" at the end, or "%%41", where the first "%" is followed by "%4".
TEST(FormEncoding, DecodesStrictlyAndRefusesMalformedEscapes) {
    struct {
        const char* text;
        std::optional<std::string> decoded;
    } cases[] = {
        {"plain", "plain"},
        {"a%20b", "a b"},
        {"%3Cb%3e", "<b>"},
        {"a+b", "a+b"},  // a path keeps "+"
        {"%E2%82%AC", "\xE2\x82\xAC"},
        {"", ""},
        {"%", std::nullopt},
        {"abc%4", std::nullopt},
        {"%zz", std::nullopt},
        {"%%41", std::nullopt},
        {"100%", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(percentDecode(c.text), c.decoded) << c.text;
}

// Fields are split at "&" and each at its first "=", so "x%3Dy=z" gives "x=y=z". Unlike in paths,
// "+" becomes a space. A field with no "=" is present with an empty value, and asking for an
// absent field also gives "". A bad escape in a name or a value fails the whole form, while an
// empty body gives an empty list.
TEST(FormEncoding, ReadsFormFields) {
    const auto fields = parseForm("websites=a%2Cb+c&webTitles=&flag&&title=x%3Dy=z");
    ASSERT_TRUE(fields);
    EXPECT_EQ(formValue(*fields, "websites"), "a,b c");
    EXPECT_TRUE(hasField(*fields, "webTitles"));
    EXPECT_EQ(formValue(*fields, "webTitles"), "");
    EXPECT_TRUE(hasField(*fields, "flag"));
    EXPECT_EQ(formValue(*fields, "title"), "x=y=z");
    EXPECT_FALSE(hasField(*fields, "other"));
    EXPECT_EQ(formValue(*fields, "other"), "");
    EXPECT_FALSE(parseForm("websites=%G1"));
    EXPECT_FALSE(parseForm("ok=1&bad%=2"));
    EXPECT_TRUE(parseForm("")->empty());
}

TEST(SiteAddresses, OnlyWebAddressesBecomeLinks) {
    struct {
        const char* filed;
        const char* href;  // nullptr: no link
        const char* host;
    } cases[] = {
        {"a.example/x?y=1&z=2", "http://a.example/x?y=1&z=2", "a.example"},
        {"http://A.Example/p", "http://A.Example/p", "a.example"},
        {"HTTPS://secure.example", "HTTPS://secure.example", "secure.example"},
        {"host.example:8080/page", "http://host.example:8080/page", "host.example"},
        {"b.example/say \"hi\"", "http://b.example/say \"hi\"", "b.example"},
        {"[::1]:9/x", "http://[::1]:9/x", "[::1]"},
        {"  padded.example/  ", "http://padded.example/", "padded.example"},
        {"javascript:alert(1)", nullptr, nullptr},
        {"JavaScript:alert(document.cookie)//x", nullptr, nullptr},
        {"javascript://comment%0Aalert(1)", nullptr, nullptr},
        {"data:text/html,<script>alert(1)</script>", nullptr, nullptr},
        {"vbscript:msgbox", nullptr, nullptr},
        {"file:///etc/passwd", nullptr, nullptr},
        {"mailto:a@b.example", nullptr, nullptr},
        {"ftp://files.example/x", nullptr, nullptr},
        {"C:/My Pages/p.htm", nullptr, nullptr},
        {"/home/me/page.html", nullptr, nullptr},
        {"//evil.example/x", nullptr, nullptr},
        {"user@evil.example/x", nullptr, nullptr},
        {"http://good.example@evil.example/", nullptr, nullptr},
        {"java\tscript:alert(1)", nullptr, nullptr},
        {"a.example/\nx", nullptr, nullptr},
        {"<img src=x onerror=alert(1)>", nullptr, nullptr},
        {"host:99999999/x", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        const auto link = webLink(c.filed);
        // A null href marks a case that must be refused; the message shows what it became.
        if (!c.href) {
            EXPECT_FALSE(link) << c.filed << " became " << (link ? link->href : "");
            continue;
        }
        ASSERT_TRUE(link) << c.filed;
        EXPECT_EQ(link->href, c.href);
        EXPECT_EQ(link->host, c.host);
    }
}

// Accepted forms are a bare eleven-character id, optionally followed by "?" or "&" parameters that
// are dropped, the youtube.com embed form (with or without a scheme), watch?v= and youtu.be. Too
// short (abc123), too long (12 characters), a quote inside the id, or any other host gives
// nothing.
TEST(SiteAddresses, PlayersOnlyForTheServicesVideoIds) {
    struct {
        const char* item;
        std::optional<std::string> id;
    } cases[] = {
        {"dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"dQw4w9WgXcQ?rel=0", "dQw4w9WgXcQ"},
        {"dQw4w9WgXcQ&hl=en_US&fs=1", "dQw4w9WgXcQ"},
        {"https://youtube.com/embed/a-b_c1234XY", "a-b_c1234XY"},
        {"//www.youtube.com/embed/a-b_c1234XY?autoplay=1", "a-b_c1234XY"},
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"https://youtu.be/dQw4w9WgXcQ", "dQw4w9WgXcQ"},
        {"abc123", std::nullopt},
        {"dQw4w9WgXcQQ", std::nullopt},
        {"dQw4w9WgX\"Q", std::nullopt},
        {"\"><script>x", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"https://evil.example/embed/dQw4w9WgXcQ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(videoId(c.item), c.id) << c.item;
}

TEST(SiteAddresses, TheWrapperAllowsOnlyTheFourServices) {
    const EnvOverride whois(kWhoisServiceEnv, std::nullopt), speed(kSpeedTestServiceEnv, std::nullopt),
        ip(kIpLocationServiceEnv, std::nullopt), pdf(kPdfServiceEnv, std::nullopt);
    struct {
        const char* address;
        bool allowed;
    } cases[] = {
        {"https://who.is/whois/shop.example/item?id=7&lang=en", true},
        {"https://who.is/whois/", true},
        {"https://www.speedtest.net/", true},
        {"https://www.iplocation.net", true},
        {"https://www.iplocation.net/ip-lookup", true},
        {"https://www.iplocation.net?x=1", true},
        {"https://www.web2pdfconvert.com/engine?cURL=http://a/b&title=Save%20web&ref=bookmarklet", true},
        {"https://www.iplocation.net.evil.example/", false},
        {"https://www.iplocation.net@evil.example/", false},
        {"https://www.web2pdfconvert.com.evil.example", false},
        {"https://www.web2pdfconvert.com\\@evil.example", false},
        {"https://who.is/", false},
        {"https://www.speedtest.net", false},
        {"http://who.is/whois/x", false},
        {"https://evil.example/?https://who.is/whois/", false},
        {"javascript:alert(1)", false},
        {"data:text/html,hi", false},
        {"https://who.is/whois/a\r\nSet-Cookie: x=1", false},
        {"https://who.is/whois/a b", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isToolServiceAddress(c.address), c.allowed) << c.address;

    // Pointing the whois variable at a local address replaces the who.is service, so that address
    // is allowed and the real one is refused.
    const EnvOverride standIn(kWhoisServiceEnv, "http://127.0.0.1:5/whois/");
    EXPECT_TRUE(isToolServiceAddress("http://127.0.0.1:5/whois/a.example"));
    EXPECT_FALSE(isToolServiceAddress("https://who.is/whois/a.example"));
}

// With the variable unset, the setting decides and loses its trailing slash. Once the variable is
// set it wins over the setting, and all of its trailing slashes are removed.
TEST(MakerSiteRoot, ARemoteSiteComesFromTheEnvironmentElseTheSetting) {
    test::MemorySettings settings;
    {
        const EnvOverride none(kMakerSiteRootEnv, std::nullopt);
        EXPECT_EQ(configuredRemoteSiteRoot(settings), "") << "nothing named: the built-in site";
        settings.values["Tessaly/Site/Root"] = "https://site.example/";
        EXPECT_EQ(configuredRemoteSiteRoot(settings), "https://site.example");
    }
    const EnvOverride env(kMakerSiteRootEnv, "http://127.0.0.1:7//");
    EXPECT_EQ(configuredRemoteSiteRoot(settings), "http://127.0.0.1:7");
}

class Site : public ::testing::Test {
protected:
    // The private-player variable is cleared for every test.
    EnvOverride player{kPrivatePlayerEnv, std::nullopt};
    // The files this map holds are the only ones the site can serve; erasing one makes it missing.
    std::map<std::string, std::string> files{{"Tessaly.html", "<h1>Guide</h1>"}, {"site.css", "body{}"}};
    // The page address, the browser line and a flag that the page is open in that browser, read on
    // each request.
    WelcomeFacts facts{"http://shop.example/item?id=7&lang=en", "Linked to Chrome/156.0 at 127.0.0.1:9222.", true};
    BuiltInSite site{"0123456789abcdef0123456789abcdef", [this] { return facts; },
                     [this](const std::string& name) -> std::optional<std::string> {
                         auto it = files.find(name);
                         if (it == files.end()) return std::nullopt;
                         return it->second;
                     }};

    // Request fields go in the order method, path, query, content type, body; get sends no body or
    // content type.
    SiteResponse get(const std::string& path, const std::string& query = {}, const std::string& method = "GET") {
        return site.answer({method, "/" + site.token() + path, query, "", ""});
    }
    SiteResponse post(const std::string& path, const std::string& query, const std::string& body,
                      const std::string& contentType = "application/x-www-form-urlencoded") {
        return site.answer({"POST", "/" + site.token() + path, query, contentType, body});
    }
};

// The token alone, the token with extra characters, one character short, or one wrong at the end
// all give 404. Neither the page nor the token appears in the body.
TEST_F(Site, EveryPathNeedsTheToken) {
    for (const std::string& path :
         {std::string("/Tessaly.html"), std::string("/Quillet%20Winner%20Small.html"), std::string("/"),
          std::string(""), std::string("/0123456789abcdef0123456789abcdeX/Tessaly.html"),
          std::string("/0123456789abcdef0123456789abcde/Tessaly.html"), "/" + site.token(),
          "/" + site.token() + "x/Tessaly.html"}) {
        const SiteResponse r = site.answer({"GET", path, "", "", ""});
        EXPECT_EQ(r.status, 404) << path;
        EXPECT_EQ(r.body.find("Guide"), std::string::npos) << path;
        EXPECT_EQ(r.body.find(site.token()), std::string::npos) << "a 404 without the token does not tell it";
    }
}

// Shipped files answer GET and HEAD and give 405 with "Allow: GET, HEAD" for other methods. The
// two pages POST only; FreeTessaly.php answers GET. Paths are decoded before lookup, so "%20", a
// raw blank and "%2e" all match. The lookup is case-sensitive, "../" is not resolved and a bad
// escape gives 400. Every answer, errors too, has an HTML body that is not empty.
TEST_F(Site, AnswersEachRouteWithItsStatusAndType) {
    struct {
        const char* method;
        const char* path;
        int status;
        const char* type;
        const char* allow;
    } cases[] = {
        {"GET", "/Quillet%20Winner%20Small.html", 200, "text/html; charset=utf-8", ""},
        {"HEAD", "/Quillet%20Winner%20Small.html", 200, "text/html; charset=utf-8", ""},
        {"GET", "/Tessaly.html", 200, "text/html; charset=utf-8", ""},
        {"GET", "/site.css", 200, "text/css; charset=utf-8", ""},
        {"POST", "/Tessaly.html", 405, "text/html; charset=utf-8", "GET, HEAD"},
        {"PUT", "/Quillet%20Winner%20Small.html", 405, "text/html; charset=utf-8", "GET, HEAD"},
        {"DELETE", "/site.css", 405, "text/html; charset=utf-8", "GET, HEAD"},
        {"POST", "/Quillet/FreeTessaly.php", 405, "text/html; charset=utf-8", "GET, HEAD"},
        {"GET", "/Quillet/VideosPage.php", 405, "text/html; charset=utf-8", "POST"},
        {"GET", "/Quillet/ImagesPage.php", 405, "text/html; charset=utf-8", "POST"},
        {"GET", "/Quillet Winner Small.html", 200, "text/html; charset=utf-8", ""},  // a blank not encoded
        {"GET", "/quillet%20winner%20small.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/VideosPage.php", 404, "text/html; charset=utf-8", ""},
        {"GET", "/Quillet/", 404, "text/html; charset=utf-8", ""},
        {"GET", "/../Tessaly.html", 404, "text/html; charset=utf-8", ""},
        {"GET", "/ps.css", 404, "text/html; charset=utf-8", ""},
        {"GET", "/Tessaly%2ehtml", 200, "text/html; charset=utf-8", ""},
        {"GET", "/Tessaly.html%", 400, "text/html; charset=utf-8", ""},
        {"GET", "/%zzTessaly.html", 400, "text/html; charset=utf-8", ""},
    };
    for (const auto& c : cases) {
        const SiteResponse r = get(c.path, "", c.method);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path;
        EXPECT_EQ(r.contentType, c.type) << c.path;
        EXPECT_EQ(r.header("Allow"), c.allow) << c.method << " " << c.path;
        EXPECT_FALSE(r.body.empty()) << c.path;
    }
    EXPECT_EQ(get("/Tessaly.html").body, "<h1>Guide</h1>");
    files.erase("Tessaly.html");
    EXPECT_EQ(get("/Tessaly.html").status, 404) << "a missing shipped file is not a crash";
}

// A CSP with default-src 'none' and no script-src lets no script run; frames are allowed only from
// the privacy-enhanced player host.
TEST_F(Site, PagesCarryNoScriptAndSendNoTokenAway) {
    const SiteResponse r = get("/Quillet%20Winner%20Small.html");
    const std::string csp = r.header("Content-Security-Policy");
    EXPECT_NE(csp.find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(csp.find("script-src"), std::string::npos);
    EXPECT_NE(csp.find("frame-src https://www.youtube-nocookie.com;"), std::string::npos);
    EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
}

// The page address is shown HTML-escaped, so the raw "<b>" must not appear. Reassigning facts
// changes the next page, because the site reads them through the lambda on each request.
TEST_F(Site, TheStartPageNamesThePageAndTheBrowser) {
    facts.pageUrl = "http://shop.example/item?id=7&lang=en&q=<b>\"x\"</b>";
    std::string body = get("/Quillet%20Winner%20Small.html").body;
    EXPECT_NE(body.find("http://shop.example/item?id=7&amp;lang=en&amp;q=&lt;b&gt;&quot;x&quot;&lt;/b&gt;"),
              std::string::npos);
    EXPECT_EQ(body.find("<b>\"x\""), std::string::npos);
    EXPECT_NE(body.find("Linked to Chrome/156.0 at 127.0.0.1:9222."), std::string::npos);
    EXPECT_NE(body.find("The page is open in that browser"), std::string::npos);
    for (const char* button :
         {"Tutorial", "Save As Pdf", "Save Page", "Check Domain", "IP Location", "Internet Speed", "Close"})
        EXPECT_NE(body.find(std::string("<dt>") + button + "</dt>"), std::string::npos) << button;
    for (const char* menu : {"File", "Web Page", "Pages", "Tools", "Help"})
        EXPECT_NE(body.find(std::string("<dt>") + menu + "</dt>"), std::string::npos) << menu;
    EXPECT_NE(body.find("href=\"site.css\""), std::string::npos);

    facts = {"", "", false};
    body = get("/Quillet%20Winner%20Small.html").body;
    EXPECT_NE(body.find("Tessaly was started without a page."), std::string::npos);
    EXPECT_NE(body.find("Tessaly is not linked to a browser."), std::string::npos);
    facts = {"http://a.example/", "Not linked to a browser (none at 127.0.0.1:9222).", false};
    body = get("/Quillet%20Winner%20Small.html").body;
    EXPECT_NE(body.find("The page was not found among the browser's open tabs"), std::string::npos);
}

// The whole rest of the query after a leading "url=" is the address, so "&lang=en" stays in the
// Location. An address outside the four services gets 403 with no Location and no raw markup. A
// query without "url=" first gives 400.
TEST_F(Site, TheWrapperSendsTheBrowserOnlyToTheFourServices) {
    const EnvOverride whois(kWhoisServiceEnv, std::nullopt);
    SiteResponse r = get("/Quillet/FreeTessaly.php", "url=https://who.is/whois/shop.example/item?id=7&lang=en");
    EXPECT_EQ(r.status, 302);
    EXPECT_EQ(r.header("Location"), "https://who.is/whois/shop.example/item?id=7&lang=en");
    EXPECT_NE(r.body.find("href=\"https://who.is/whois/shop.example/item?id=7&amp;lang=en\""), std::string::npos);

    for (const char* query : {"url=https://evil.example/", "url=https://www.iplocation.net.evil.example/",
                              "url=javascript:alert(1)", "url=%3Cscript%3Ealert(1)%3C/script%3E",
                              "url=https://who.is/whois/<script>alert(1)</script>"}) {
        r = get("/Quillet/FreeTessaly.php", query);
        EXPECT_EQ(r.status, 403) << query;
        EXPECT_EQ(r.header("Location"), "") << query;
        EXPECT_NE(r.body.find("is not one of Tessaly's tools"), std::string::npos) << query;
        EXPECT_EQ(r.body.find("<script"), std::string::npos) << query;
    }
    for (const char* query : {"", "address=https://who.is/whois/x", "x=1&url=https://who.is/whois/x"}) {
        r = get("/Quillet/FreeTessaly.php", query);
        EXPECT_EQ(r.status, 400) << query;
        EXPECT_EQ(r.header("Location"), "") << query;
    }
}

TEST_F(Site, TheVideoPageHasOnePrivatePlayerPerVideoInTheOrderPosted) {
    // The websites field splits at the decoded commas into six items, one of them empty. Only
    // three items give a valid id and so an iframe, the count reads "3 videos", the invalid items
    // are shown as escaped text, and the players keep the posted order.
    SiteResponse r = post("/Quillet/VideosPage.php", "title=",
                          "websites=dQw4w9WgXcQ%2Chttps%3A%2F%2Fyoutube.com%2Fembed%2Fa-b_c1234XY%2C%2Cabc123%2C"
                          "%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E%2C9bZkp7q19f0%3Frel%3D0&webTitles=");
    ASSERT_EQ(r.status, 200);
    const std::string& body = r.body;
    EXPECT_EQ(count(body, "<iframe"), 3u);
    EXPECT_NE(body.find("3 videos"), std::string::npos);
    const std::size_t first = body.find("src=\"https://www.youtube-nocookie.com/embed/dQw4w9WgXcQ\"");
    const std::size_t second = body.find("src=\"https://www.youtube-nocookie.com/embed/a-b_c1234XY\"");
    const std::size_t third = body.find("src=\"https://www.youtube-nocookie.com/embed/9bZkp7q19f0\"");
    EXPECT_TRUE(first < second && second < third && third != std::string::npos);
    EXPECT_EQ(body.find("youtube.com/embed"), std::string::npos) << "only the privacy-enhanced host";
    EXPECT_EQ(body.find("<script"), std::string::npos);
    EXPECT_NE(body.find("&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos) << "shown as text";
    EXPECT_NE(body.find(">abc123<"), std::string::npos);

    // webTitles pairs captions with videos by position, and both the title and the captions are
    // escaped.
    r = post("/Quillet/VideosPage.php", "title=My%20%3Cb%3E",
             "websites=dQw4w9WgXcQ%2C9bZkp7q19f0&webTitles=First%2C%3Ci%3ESecond");
    EXPECT_NE(r.body.find("Videos: My &lt;b&gt;"), std::string::npos);
    EXPECT_NE(r.body.find("<figcaption>First</figcaption>"), std::string::npos);
    EXPECT_NE(r.body.find("<figcaption>&lt;i&gt;Second</figcaption>"), std::string::npos);

    // No field, an empty field or only commas all give a page that says there are no videos.
    for (const char* body : {"websites=&webTitles=", "", "websites=%2C%2C"}) {
        r = post("/Quillet/VideosPage.php", "title=", body);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(count(r.body, "<iframe"), 0u);
        EXPECT_NE(r.body.find("There are no videos on this page."), std::string::npos) << body;
    }
}

TEST_F(Site, TheAlbumPageShowsACardPerFiledAddress) {
    // The %2C inside the data: address also splits it, so the items are a, b, an empty one,
    // javascript:, "data:text/html" and the script text: six, of which five become cards. Only the
    // two that webLink accepts become links that open in a new tab without an opener or referrer.
    // The title decodes to "Tom & Jerry #1".
    SiteResponse r = post("/Quillet/ImagesPage.php", "title=Tom%20%26%20Jerry%20%231",
                          "websites=http%3A%2F%2Fa.example%2Fx%3Fy%3D1%26z%3D2%2Cb.example%2Fsay+%22hi%22%2C%2C"
                          "javascript%3Aalert(1)%2Cdata%3Atext%2Fhtml%2C%3Cscript%3Ealert(1)%3C%2Fscript%3E");
    ASSERT_EQ(r.status, 200);
    const std::string& body = r.body;
    EXPECT_NE(body.find("<h1>Tom &amp; Jerry #1</h1>"), std::string::npos);
    EXPECT_NE(body.find("5 pages"), std::string::npos);
    EXPECT_EQ(count(body, "<li class=\"card"), 5u);
    EXPECT_EQ(count(body, "<a href="), 2u);
    EXPECT_EQ(count(body, "target=\"_blank\" rel=\"noopener noreferrer\""), 2u);
    EXPECT_NE(body.find("<span class=\"host\">a.example</span><a href=\"http://a.example/x?y=1&amp;z=2\""),
              std::string::npos);
    EXPECT_NE(body.find("href=\"http://b.example/say &quot;hi&quot;\""), std::string::npos);
    EXPECT_EQ(body.find("href=\"javascript"), std::string::npos);
    EXPECT_EQ(body.find("href=\"data"), std::string::npos);
    EXPECT_EQ(body.find("<script"), std::string::npos);
    EXPECT_NE(body.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);

    // An empty or absent title gives "Untitled album".
    for (const char* title : {"title=", ""}) {
        r = post("/Quillet/ImagesPage.php", title, "websites=");
        EXPECT_EQ(r.status, 200);
        EXPECT_NE(r.body.find("<h1>Untitled album</h1>"), std::string::npos);
        EXPECT_NE(r.body.find("This album has no pages."), std::string::npos);
    }
}

// A bad escape in the body or query gives 400 and multipart gives 415, while a charset parameter
// is accepted. A body one byte over kMaxRequestBody gives 413. One of exactly kMaxRequestBody
// bytes ("websites=" is 9 of them) still gives 200, even with an empty content type.
TEST_F(Site, RefusesBadInputWithAShortPage) {
    struct {
        SiteRequest request;
        int status;
    } cases[] = {
        {{"POST", "/Quillet/VideosPage.php", "title=", "application/x-www-form-urlencoded", "websites=%ZZ"}, 400},
        {{"POST", "/Quillet/ImagesPage.php", "title=%", "application/x-www-form-urlencoded", "websites=a"}, 400},
        {{"POST", "/Quillet/ImagesPage.php", "title=a", "multipart/form-data; boundary=x", "--x--"}, 415},
        {{"POST", "/Quillet/ImagesPage.php", "title=a", "application/x-www-form-urlencoded; charset=UTF-8",
          "websites=a.example"},
         200},
        {{"POST", "/Quillet/VideosPage.php", "", "", std::string(kMaxRequestBody + 1, 'a')}, 413},
        {{"POST", "/Quillet/VideosPage.php", "", "", "websites=" + std::string(kMaxRequestBody - 9, 'a')}, 200},
    };
    for (auto& c : cases) {
        // The cases are written without the token, which is put in front here; this is why the
        // loop takes each case by non-const reference.
        c.request.path = "/" + site.token() + c.request.path;
        const SiteResponse r = site.answer(c.request);
        EXPECT_EQ(r.status, c.status) << c.request.path << " " << c.request.query;
        EXPECT_EQ(r.body.find("<script"), std::string::npos);
    }
}

// The 300 ids with a trailing comma give one empty last item. The text names 200 while the iframe
// count must equal kMaxPlayers, so this test holds only while kMaxPlayers is 200.
TEST_F(Site, ManyItemsAreCountedButOnlyTheFirstAreShown) {
    std::string websites = "websites=";
    for (int i = 0; i < 300; ++i) websites += "dQw4w9WgXcQ%2C";
    const SiteResponse r = post("/Quillet/VideosPage.php", "title=", websites);
    EXPECT_EQ(count(r.body, "<iframe"), kMaxPlayers);
    EXPECT_NE(r.body.find("300 videos (the first 200 are shown)"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::site

namespace tessaly::site {
namespace {

// Served on a port, the site answers only under its own names, takes posts only from its own
// pages, and lets another program in only through a one-use ticket that becomes a session cookie.
class ServedSite : public Site {
protected:
    // Port 4711 is the one the Host and Origin checks compare against, and the second string
    // becomes the session cookie's value.
    void SetUp() override { site.serveOn(4711, "fedcba9876543210fedcba9876543210"); }

    SiteRequest request(const std::string& method, const std::string& path, const std::string& host,
                        const std::string& origin = {}, const std::string& cookie = {}) {
        // Every request carries the title query, and a POST also gets a one-field form body; host,
        // origin and cookie are set after the aggregate is built.
        SiteRequest r{method, path, "title=a", "application/x-www-form-urlencoded", method == "POST" ? "websites=a" : ""};
        r.host = host;
        r.origin = origin;
        r.cookie = cookie;
        return r;
    }
};

TEST_F(ServedSite, OnlyItsOwnHostNamesAndItsOwnPagesAreAnswered) {
    const std::string page = "/" + site.token() + "/Tessaly.html";
    const std::string form = "/" + site.token() + "/Quillet/ImagesPage.php";
    struct {
        std::string method, path, host, origin;
        int status;
    } cases[] = {
        {"GET", page, "127.0.0.1:4711", "", 200},
        {"GET", page, "localhost:4711", "", 200},
        {"GET", page, "LOCALHOST:4711", "", 200},
        {"GET", page, "[::1]:4711", "", 200},
        {"GET", page, "evil.example:4711", "", 421},
        {"GET", page, "evil.example", "", 421},
        {"GET", page, "127.0.0.1", "", 421},
        {"GET", page, "127.0.0.1:4712", "", 421},
        {"GET", page, "127.0.0.2:4711", "", 421},
        {"GET", page, "", "", 421},
        {"GET", "/nothing", "evil.example", "", 421},
        {"POST", form, "127.0.0.1:4711", "", 200},        // Tessaly's own window: no origin sent
        {"POST", form, "127.0.0.1:4711", "null", 200},    // or its pages on file
        {"POST", form, "127.0.0.1:4711", "http://127.0.0.1:4711", 200},
        {"POST", form, "127.0.0.1:4711", "http://localhost:4711", 200},
        {"POST", form, "127.0.0.1:4711", "http://evil.example", 403},
        {"POST", form, "127.0.0.1:4711", "https://127.0.0.1:4711", 403},
        {"POST", form, "127.0.0.1:4711", "http://127.0.0.1:4712", 403},
        {"POST", form, "127.0.0.1:4711", "http://127.0.0.1:47110", 403},
        {"POST", form, "evil.example", "http://evil.example", 421},
    };
    for (const auto& c : cases) {
        const SiteResponse r = site.answer(request(c.method, c.path, c.host, c.origin));
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.host << " " << c.origin;
        if (c.status == 421) {
            EXPECT_EQ(r.body.find(site.token()), std::string::npos) << "a refusal does not tell the token";
        }
    }
}

// issueTicket returns /open/ followed by the name. The wrong host gets 421, a POST 405 and an
// unknown ticket 403. The first GET redirects with 303 to the target and sets a cookie named after
// the port, holding the value given to serveOn. A second GET gets 403.
TEST_F(ServedSite, ATicketWorksOnceAndOpensASessionWithoutTheToken) {
    const std::string ticketPath = site.issueTicket("/Tessaly.html", "ticket1");
    EXPECT_EQ(ticketPath, "/open/ticket1");
    EXPECT_EQ(site.answer(request("GET", "/open/ticket1", "evil.example")).status, 421);
    EXPECT_EQ(site.answer(request("POST", "/open/ticket1", "127.0.0.1:4711")).status, 405);
    EXPECT_EQ(site.answer(request("GET", "/open/ticket2", "127.0.0.1:4711")).status, 403);

    const SiteResponse opened = site.answer(request("GET", "/open/ticket1", "127.0.0.1:4711"));
    ASSERT_EQ(opened.status, 303);
    EXPECT_EQ(opened.header("Location"), "/Tessaly.html");
    const std::string cookie = opened.header("Set-Cookie");
    EXPECT_EQ(cookie, "tessaly_4711=fedcba9876543210fedcba9876543210; Path=/; HttpOnly; SameSite=Strict");
    EXPECT_EQ(opened.body.find(site.token()), std::string::npos);
    EXPECT_EQ(site.answer(request("GET", "/open/ticket1", "127.0.0.1:4711")).status, 403) << "spent";

    // The cookie is found among other cookies. With it, paths work without the token; a shortened
    // value or the cookie name of another port gives 404.
    const std::string session = "other=1; tessaly_4711=fedcba9876543210fedcba9876543210";
    SiteResponse r = site.answer(request("GET", "/Tessaly.html", "127.0.0.1:4711", "", session));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "<h1>Guide</h1>");
    r = site.answer(request("GET", "/nothing.html", "127.0.0.1:4711", "", session));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body.find(site.token()), std::string::npos) << "a page of the session links no tokened address";
    EXPECT_EQ(site.answer(request("GET", "/Tessaly.html", "127.0.0.1:4711")).status, 404) << "no cookie";
    EXPECT_EQ(site.answer(request("GET", "/Tessaly.html", "127.0.0.1:4711", "", "tessaly_4711=fedcba98")).status, 404);
    EXPECT_EQ(site.answer(request("GET", "/Tessaly.html", "127.0.0.1:4711", "", "tessaly_4712=fedcba9876543210fedcba9876543210")).status, 404);
    // A session posts only from the site's own pages, never with an empty or opaque origin.
    EXPECT_EQ(site.answer(request("POST", "/Quillet/ImagesPage.php", "127.0.0.1:4711", "", session)).status, 403);
    EXPECT_EQ(site.answer(request("POST", "/Quillet/ImagesPage.php", "127.0.0.1:4711", "null", session)).status, 403);
    EXPECT_EQ(site.answer(request("POST", "/Quillet/ImagesPage.php", "127.0.0.1:4711", "http://127.0.0.1:4711", session))
                  .status,
              200);

    // Issuing kMaxTickets + 1 tickets pushes out t0 and keeps t1, so the oldest ticket goes first.
    for (int i = 0; i < int(BuiltInSite::kMaxTickets) + 1; ++i) site.issueTicket("/Tessaly.html", "t" + std::to_string(i));
    EXPECT_EQ(site.answer(request("GET", "/open/t0", "127.0.0.1:4711")).status, 403) << "the oldest was dropped";
    EXPECT_EQ(site.answer(request("GET", "/open/t1", "127.0.0.1:4711")).status, 303);
}

TEST_F(ServedSite, TheVideoPlayersGetNoReferrer) {
    // The sixth field is the host, which served mode requires; both the iframes and the response
    // header must ask for no referrer.
    const SiteResponse r = site.answer({"POST", "/" + site.token() + "/Quillet/VideosPage.php", "title=",
                                        "application/x-www-form-urlencoded", "websites=dQw4w9WgXcQ", "127.0.0.1:4711"});
    ASSERT_EQ(r.status, 200);
    EXPECT_NE(r.body.find("referrerpolicy=\"no-referrer\""), std::string::npos);
    EXPECT_EQ(r.body.find("strict-origin"), std::string::npos);
    EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
}

}  // namespace
}  // namespace tessaly::site
