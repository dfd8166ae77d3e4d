#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QMenu>
#include <QProcess>
#include <QTcpSocket>
#include <QTest>
#include <algorithm>
#include <sys/resource.h>
#include <QTemporaryDir>
#include <QUrl>

#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "desktop/QtWaitPump.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "shared/MakerSite.h"
#include "site/BuiltInSiteServer.h"
#include "sqlite/SqliteConnection.h"
#include "support/GuiHelpers.h"
#include "support/ScopedEnv.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"

// The built-in site in the real preview window: the start page, the guide, and the video and
// album pages posted by the preview browser to the site and shown with their players and cards.
// The video service's players come from a loopback stand-in.

namespace tessaly {
namespace {

constexpr const char* kPlayerAnswer =
    "<html><body style=\"margin:0;background:#1d1530;color:#fff;font:16px sans-serif;display:flex;"
    "align-items:center;justify-content:center;height:100vh\">&#9654; player</body></html>";

class SiteGui : public ::testing::Test {
protected:
    test::LoopbackHttpServer players;
    // Held in optionals so SetUp can set them once the player origin and the site root are known.
    std::optional<test::ScopedEnv> playerBase;
    std::optional<test::ScopedEnv> root;
    std::unique_ptr<BuiltInSiteServer> site;
    QTemporaryDir folder;
    std::shared_ptr<SqliteConnection> db;
    SharedState state;
    MemoryBrowserHost host;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    QtWaitPump pump;
    test::RecordingShell shell;
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        players.setHandler([](const test::LoopbackHttpServer::Request&, test::LoopbackHttpServer::Reply& reply) {
            reply.body = kPlayerAnswer;
            return true;
        });
        playerBase.emplace(kPrivatePlayerEnv, players.origin().toStdString() + "/embed/");
        // The callback captures `this` and checks `window` for null, because the site can ask for
        // facts before the window exists.
        site = BuiltInSiteServer::start(
            [this] {
                site::WelcomeFacts facts;
                facts.pageUrl = state.PageUrl;
                facts.pageFound = state.CurrentBrowser != nullptr;
                if (window) facts.linkStatus = window->linkStatus().toStdString();
                return facts;
            },
            TESSALY_RESOURCE_DIR "/site");
        ASSERT_TRUE(site);
        // Set only after the site has started, since it needs site->root().
        root.emplace(kMakerSiteRootEnv, site->root().toStdString());

        db = SqliteConnection::openFile(folder.filePath("albums.db").toStdString());
        state.AlbumConnection = db;
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.SiteBaseUrl = siteBase();
        state.PageUrl = "http://shop.example/item?id=7&lang=en";
        state.PageAddress = "shop.example/item?id=7&lang=en";
        window = std::make_unique<PreviewWindow>(PreviewServices{state, host, prompts, app, pump, shell});
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Closes the window before the other members are destroyed.
    void TearDown() override { window.reset(); }

    // A script that throws, for example while a page is being replaced, reads as an empty
    // QVariant. A polling caller then sees false rather than ending the test.
    QVariant js(const QString& script) {
        try {
            return runPageScript(window->previewView()->page(), script);
        } catch (const std::exception&) {
            return {};
        }
    }
    // Waits until the preview browser shows a finished page of the site whose title is `title`
    // (the post form written before it may have the same title, but no <main>).
    bool showsPage(const QString& title) {
        // A title match alone is not enough, because the post form may carry the same title, so
        // the page must also have finished loading and contain <main>.
        return test::pumpUntil(
            [&] {
                return window->previewView()->title() == title &&
                       js("document.readyState == 'complete' && !!document.querySelector('main')").toBool();
            },
            20000);
    }
    std::string shownUrl() const { return window->previewView()->url().toString(QUrl::FullyEncoded).toStdString(); }
    void screenshot(const QString& name) {
        test::pumpFor(1000);
        window->grab().save(test::screenshotPath(name));
    }
    std::string text(const QString& selector) {
        // Yields an empty string when no element matches. `selector` goes inside single quotes and
        // must not contain one.
        return js("(function(){var e=document.querySelector('" + selector + "');return e?e.textContent:'';})()")
            .toString()
            .toStdString();
    }
    std::string jsText(const QString& script) { return js(script).toString().toStdString(); }
};

TEST_F(SiteGui, TheWindowOpensOnTheStartPageThatNamesThePage) {
    ASSERT_TRUE(showsPage("Tessaly"));
    // The start page's file name has spaces, so the fully encoded URL carries %20.
    EXPECT_EQ(shownUrl(), (site->root() + "/Quillet%20Winner%20Small.html").toStdString());
    EXPECT_EQ(text("#page"), "Tessaly was started for http://shop.example/item?id=7&lang=en");
    EXPECT_NE(text("#browser").find(window->linkStatus().toStdString()), std::string::npos) << text("#browser");
    EXPECT_EQ(js("document.querySelectorAll('dl.buttons dt').length").toInt(), 7);
    // The site's stylesheet is in force: the title bar has the window's purple.
    EXPECT_EQ(jsText("getComputedStyle(document.querySelector('header.bar')).backgroundColor"),
              "rgb(122, 63, 209)");
    // No horizontal overflow: the document is no wider than the view.
    EXPECT_EQ(js("document.documentElement.scrollWidth <= window.innerWidth").toBool(), true)
        << "readable at the window's width: nothing runs off to the side";
    screenshot("site-welcome");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SiteGui, TheGuideShowsFromTheSiteAndFromItsInstalledFile) {
    // The same guide is checked twice: once as served by the site and once from the shipped site
    // folder on disk.
    const std::pair<QString, QString> guides[] = {
        {QString::fromStdString(productPageAddress()), "site-guide"},
        {shippedSiteRoot(TESSALY_RESOURCE_DIR "/site") + "/Tessaly.html", "site-guide-file"}};
    for (const auto& [address, shot] : guides) {
        window->previewBrowser().Navigate(address.toStdString());
        ASSERT_TRUE(showsPage("Tessaly: a short guide")) << address.toStdString();
        EXPECT_EQ(jsText("getComputedStyle(document.querySelector('header.bar')).backgroundColor"),
                  "rgb(122, 63, 209)")
            << address.toStdString();
        EXPECT_EQ(js("document.documentElement.scrollWidth <= window.innerWidth").toBool(), true);
        // Every outside link must open in a new browsing context with "noopener" in its rel.
        EXPECT_EQ(js("Array.prototype.every.call(document.querySelectorAll('a[href^=http]'), function (a) {"
                     " return a.target === '_blank' && a.rel.indexOf('noopener') >= 0; })")
                      .toBool(),
                  true)
            << "links out open outside the preview";
        screenshot(shot);
    }
}

TEST_F(SiteGui, TheVideoPageShowsAPlayerPerVideo) {
    auto page = host.addWindow("http://shop.example/item?id=7&lang=en");
    for (const char* src : {"http://www.youtube.com/v/dQw4w9WgXcQ&hl=en", "http://example.com/movie.swf",
                            "http://www.youtube.com/v/9bZkp7q19f0", "http://www.youtube.com/v/\"><script>x"}) {
        MemoryElement e;
        e.tag = "embed";
        e.src = src;
        page->document->elements.push_back(e);
    }
    state.CurrentBrowser = page;
    for (QAction* a : window->pagesMenu()->actions())
        if (a->text() == "&Video Page") a->trigger();
    ASSERT_TRUE(showsPage("Videos"));
    EXPECT_EQ(shownUrl(), (site->root() + "/Quillet/VideosPage.php?title=").toStdString());
    EXPECT_EQ(js("document.querySelectorAll('iframe.player').length").toInt(), 2);
    EXPECT_EQ(text("#count"), "2 videos");
    EXPECT_EQ(jsText("Array.prototype.map.call(document.querySelectorAll('iframe.player'), function (f) {"
                     " return f.src; }).join(' ')"),
              (players.origin() + "/embed/dQw4w9WgXcQ " + players.origin() + "/embed/9bZkp7q19f0").toStdString());
    // No script element appears, so the markup in the fourth address did not become live script.
    EXPECT_EQ(js("document.querySelectorAll('script').length").toInt(), 0);
    EXPECT_TRUE(test::pumpUntil([&] { return players.requestsTo("/embed/").size() >= 2; }, 10000))
        << "the players load";
    for (const auto& r : players.requestsTo("/embed/"))
        EXPECT_FALSE(r.headers.contains("referer")) << "the player is not told the site's address: "
                                                    << r.headers.value("referer").toStdString();
    screenshot("site-videos");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(SiteGui, TheAlbumPageShowsACardPerFiledPage) {
    // The category name holds "&" and "#", which in the page's query string must become %26 and
    // %23, as the expected URL below shows.
    db->execute("INSERT INTO FvCategory (ID, Description, Status, is_video, is_picture, Is_Content) "
                "VALUES (7, ?, 'E', false, true, false)",
                {std::string("Tom & Jerry #1")});
    const char* pages[] = {"a.example/x?y=1&z=2", "b.example/say \"hi\"", "javascript:alert(1)",
                           "c.example/<img src=x onerror=alert(1)>"};
    // Four filed pages with ids 1 to 4 in category 7, their addresses taken from `pages`.
    for (int i = 0; i < 4; ++i)
        db->execute("INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, Status, "
                    "Created_Date, Expiry_Date, Page_Type) VALUES (?, 'f', ?, 't', 7, 'E', '1/1/2026', Null, 'I')",
                    {std::int64_t(i + 1), std::string(pages[i])});
    window->logic().runHandler([&] { window->logic().BuildAlbumPage(7, "Tom & Jerry #1"); });
    ASSERT_TRUE(showsPage("Tom & Jerry #1"));
    EXPECT_EQ(shownUrl(), (site->root() + "/Quillet/ImagesPage.php?title=Tom%20%26%20Jerry%20%231").toStdString());
    EXPECT_EQ(text("h1"), "Tom & Jerry #1");
    EXPECT_EQ(text("#count"), "4 pages");
    EXPECT_EQ(js("document.querySelectorAll('li.card').length").toInt(), 4);
    EXPECT_EQ(jsText("Array.prototype.map.call(document.querySelectorAll('li.card a'), function (a) {"
                     " return a.href + ' ' + a.target; }).join('|')"),
              "http://a.example/x?y=1&z=2 _blank|http://b.example/say%20%22hi%22 _blank|"
              "http://c.example/%3Cimg%20src=x%20onerror=alert(1)%3E _blank");
    // Neither an img nor a script element appears, so the markup in the last address stayed text.
    EXPECT_EQ(js("document.querySelectorAll('img, script').length").toInt(), 0);
    screenshot("site-album");
    EXPECT_TRUE(prompts.shown.empty());
}

// Any local program can open connections to the site. A flood of 10,000 idle ones from another
// process neither freezes the window (its menus open and close meanwhile) nor keeps the site from
// answering a request with the token, and every connection is gone soon after the flood ends.
TEST_F(SiteGui, AFloodOfIdleConnectionsFreezesNeitherTheWindowNorTheSite) {
    // The descriptor table is kept as small as a desktop session's usual soft limit, so that a
    // site holding every connection would run out of descriptors long before the flood ends.
    rlimit saved{};
    // The soft limit is lowered to at most 4096. RestoreLimit puts the saved limit back when the
    // test ends, including after a failed ASSERT.
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 4096);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &small), 0);
    struct RestoreLimit {
        rlimit limit;
        ~RestoreLimit() { setrlimit(RLIMIT_NOFILE, &limit); }
    } restoreLimit{saved};

    // The path carries the site's token, and "Connection: close" lets the reader below also stop
    // when the server closes the socket.
    const QByteArray request = "GET /" + QByteArray::fromStdString(site->token()) +
                               "/Tessaly.html HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(site->port()) +
                               "\r\nConnection: close\r\n\r\n";
    auto siteAnswers = [&] {
        // As a browser does: the request goes out as soon as the connection stands.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, site->port());
        socket.write(request);
        QByteArray data;
        // Reads for up to 20 seconds until "</html>" arrives or the socket closes. Success needs
        // both a 200 status line and the end of the page.
        test::pumpUntil(
            [&] {
                data += socket.readAll();
                return data.contains("</html>") || socket.state() == QAbstractSocket::UnconnectedState;
            },
            20000);
        return data.startsWith("HTTP/1.1 200 OK") && data.contains("</html>");
    };
    QMenu* menu = window->pagesMenu();
    // Pops the Pages menu up and waits for it to show, then hides it and waits for it to go, so a
    // frozen event loop fails either wait.
    auto menuAnswers = [&] {
        menu->popup(window->mapToGlobal(QPoint(40, 40)));
        const bool shown = test::pumpUntil([&] { return menu->isVisible(); }, 20000);
        menu->hide();
        return shown && test::pumpUntil([&] { return !menu->isVisible(); }, 20000);
    };

    QProcess flood;
    // The flood program gets the site's port and the number of connections to open; its first
    // output line is read below.
    flood.start(TESSALY_FLOOD_CLIENT, {QString::number(site->port()), "10000"});
    ASSERT_TRUE(flood.waitForStarted(10000));
    // On any exit this closes the program's input, waits up to 10 seconds, and kills the program
    // if it is still running.
    struct EndFlood {
        QProcess& p;
        ~EndFlood() {
            if (p.state() == QProcess::NotRunning) return;
            p.closeWriteChannel();
            if (!p.waitForFinished(10000)) p.kill();
            p.waitForFinished(5000);
        }
    } endFlood{flood};

    QByteArray said;
    int rounds = 0;
    const QDeadlineTimer bound(120000);
    // Alternates menu and site checks until the flood prints a whole line, exits, or 120 seconds
    // pass. `rounds` only labels failure messages.
    while (!said.contains('\n') && flood.state() == QProcess::Running && !bound.hasExpired()) {
        ASSERT_TRUE(menuAnswers()) << "the menu opens and closes during the flood (round " << rounds << ")";
        ASSERT_TRUE(siteAnswers()) << "the site answers during the flood (round " << rounds << ")";
        ++rounds;
        said += flood.readAllStandardOutput();
    }
    ASSERT_TRUE(said.startsWith("connected ")) << said.toStdString();
    // mid(10) skips "connected " (ten characters), and the first word after it is read as the
    // count; at least 5000 connections must have been made.
    EXPECT_GE(said.mid(10).split(' ').first().toInt(), 5000) << said.toStdString();
    // The flood is in place, every connection held open by its program.
    EXPECT_TRUE(menuAnswers());
    EXPECT_TRUE(siteAnswers());
    EXPECT_LE(site->connectionCount(), std::size_t(BuiltInSiteServer::kMaxConnections));
    // Counts this process's open descriptors under /proc/self/fd and requires fewer than half the
    // soft limit, for example under 2048 when the limit is 4096.
    EXPECT_LT(QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
              qsizetype(small.rlim_cur) / 2)
        << "the site holds only a few descriptors";

    flood.closeWriteChannel();
    ASSERT_TRUE(flood.waitForFinished(30000));
    // Gives the site up to three idle timeouts to drop every connection once the flood program has
    // finished.
    EXPECT_TRUE(test::pumpUntil([&] { return site->connectionCount() == 0; }, 3 * BuiltInSiteServer::kIdleTimeoutMs))
        << site->connectionCount() << " connections are left after the flood";
    EXPECT_TRUE(siteAnswers());
    screenshot("site-after-flood");
}

// Check Domain in the real window, linked to a real headless Chromium: the new browser window
// goes through the built-in wrapper and lands on the whois service (a loopback stand-in).
TEST(SiteEndToEnd, CheckDomainLandsOnTheServiceThroughTheBuiltInWrapper) {
    test::LoopbackHttpServer whois;
    whois.setHandler([](const test::LoopbackHttpServer::Request&, test::LoopbackHttpServer::Reply& reply) {
        reply.body = "<title>whois</title><p>whois stand-in</p>";
        return true;
    });
    test::ScopedEnv service(kWhoisServiceEnv, whois.origin().toStdString() + "/whois/");
    auto site = BuiltInSiteServer::start({}, TESSALY_RESOURCE_DIR "/site");
    ASSERT_TRUE(site);
    test::ScopedEnv root(kMakerSiteRootEnv, site->root().toStdString());
    // As in the program: the browser gets a one-use ticket, which it trades for a cookie.
    useAddressesForOtherPrograms([&site](const std::string& a) { return site->addressForOtherPrograms(a); });
    struct Restore {
        ~Restore() { useAddressesForOtherPrograms({}); }
    } restore;
    test::HeadlessChromium chromium;
    ASSERT_TRUE(chromium.started());
    const auto endpoint = devtools::parseDevToolsEndpoint("127.0.0.1:" + QString::number(chromium.port()), "test");

    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    state.PageUrl = "http://shop.example/item?id=7&lang=en";
    state.PageAddress = "shop.example/item?id=7&lang=en";
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    // Unlike SiteGui, the window is linked over DevTools to a real browser, so the new browser
    // window actually loads the wrapper and then the service.
    devtools::DevToolsBrowserHost host(endpoint, prompts, shell);
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
    window.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::mouseClick(window.button("cmdCheckDomain"), Qt::LeftButton);
    ASSERT_TRUE(test::pumpUntil([&] { return !whois.requestsTo("/whois/").isEmpty(); }, 20000));
    // The whole page address, query included, arrives in the service's path, and no referer goes
    // with it.
    EXPECT_EQ(whois.requestsTo("/whois/")[0].path, "/whois/shop.example/item?id=7&lang=en");
    EXPECT_FALSE(whois.requestsTo("/whois/")[0].headers.contains("referer"));

    auto link = devtools::DevToolsLink::connect(endpoint, 5000);
    const QString landed = whois.origin() + "/whois/shop.example/item?id=7&lang=en";
    // The browser's own target list must show a page at exactly the service's address within 10
    // seconds.
    EXPECT_TRUE(test::pumpUntil(
        [&] {
            for (const auto& t : link->targets(5000))
                if (t.type == "page" && t.url == landed) return true;
            return false;
        },
        10000))
        << "the browser window shows the service's address";
    EXPECT_TRUE(prompts.shown.empty());
    // Nothing went to the desktop shell, so the address opened in the linked browser.
    EXPECT_TRUE(shell.opened.empty());
}

}  // namespace
}  // namespace tessaly
