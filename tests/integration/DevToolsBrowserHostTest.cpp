/*
 * Drives a DevToolsBrowserHost against one real headless Chromium whose tabs show pages from two
 * loopback servers. The tests check that tabs enumerate as web browser windows, that the lookup
 * and the page list match tabs by normalized key, and that images, embeds, iframes, saving, new
 * windows, closed tabs, alerts and a killed browser read through the host's window and document
 * objects. The fixture starts the servers and the browser once per suite and builds a fresh host
 * with scripted prompts and a recording shell for each test. A test waits for a tab's title to
 * contain "loaded", which every served page but two sets in onload, before reading it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "shared/Failure.h"
#include "startup/NormalizeAddress.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// The person's browser as the program's browser host, against a real headless Chromium showing
// pages from loopback servers.

namespace tessaly::devtools {
namespace {

// Compared as text because fileSize() returns a string; a broken image gives an empty one instead.
constexpr const char* kRedPngSize = "277";  // bytes of tests/data/pages/red.png

// Pages made for these tests. Each sets its title to "... loaded" once everything in it has
// loaded (or failed), so a test knows when to read it.
QByteArray pageFor(const QByteArray& path, const QString& otherOrigin) {
    // Returns an empty array for any path it has no page for, and servePages then declines that
    // request. The other origin is spliced into gallery5 so that exactly one of its images comes
    // from a second server.
    const QByteArray other = otherOrigin.toUtf8();
    // No images at all, so the image collection is empty and item(0) already throws.
    if (path == "/gallery0.html") return "<title>zero</title><body onload=\"document.title='zero loaded'\"><p>no images</p>";
    if (path == "/gallery1.html")
        return "<title>one</title><body onload=\"document.title='one loaded'\"><img src=\"red.png\" width=\"40\" height=\"30\">";
    // Five images: two same-origin ones made distinct by their query strings, one cross-origin,
    // one that gets no page from pageFor, and one with no size attributes that keeps its natural
    // size.
    if (path == "/gallery5.html")
        return "<title>five</title><body onload=\"document.title='five loaded'\">"
               "<img src=\"red.png?a\" width=\"10\" height=\"11\"><img src=\"red.png?b\" width=\"12\" height=\"13\">"
               "<img src=\"" + other + "/red.png\" width=\"14\" height=\"15\">"
               "<img src=\"missing.png\" width=\"16\" height=\"17\"><img src=\"red.png?c\">";
    // The iframe's source is served below, so the frame loads and the onload still runs.
    if (path == "/tags.html")
        return "<title>tags</title><body onload=\"document.title='tags loaded'\">"
               "<embed src=\"movie.swf\" width=\"320\" height=\"240\"><iframe src=\"frame.html\" width=\"200\" height=\"100\"></iframe>";
    if (path == "/frame.html") return "<p>frame</p>";
    // The title gets a random number instead of "loaded", so the two tabs showing this page can be
    // told apart; waitForLoaded never finds them.
    if (path == "/same.html")
        return "<title>same</title><body onload=\"document.title='same ' + Math.random()\"><p>same page</p>";
    // The prefix match answers newwin.html with any query, so each test can open a distinct
    // address such as ?n=2.
    if (path == "/plain.html" || path == "/my%20page.html" || path.startsWith("/newwin.html"))
        return "<title>plain</title><body onload=\"document.title='plain loaded'\"><p>plain</p>";
    // The alert comes 10 ms after onload and the title never changes, so a test sees the load only
    // through the server's record of the red.png?alert request.
    if (path == "/alert.html")
        return "<title>alert</title><body onload=\"setTimeout(function(){alert('stop')}, 10)\"><img src=\"red.png?alert\">";
    return {};
}

void servePages(test::LoopbackHttpServer& server, const QString& otherOrigin) {
    // The origin is captured by value, so the handler does not depend on the caller's string.
    server.setHandler([otherOrigin](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        reply.body = pageFor(r.path, otherOrigin);
        return !reply.body.isEmpty();
    });
}

// A loopback port where nothing listens.
quint16 deadPort() {
    // Port 0 lets the system pick a free port, which is released again when the server closes.
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

DevToolsEndpoint endpointOf(quint16 port) { return parseDevToolsEndpoint("127.0.0.1:" + QString::number(port), "test"); }

// Headless Chromium opens only the first address of its command line: the others become tabs
// through the protocol, one after the other.
std::unique_ptr<test::HeadlessChromium> startBrowser(const QStringList& urls) {
    // The browser starts even if the command line holds only the first address.
    auto chromium = std::make_unique<test::HeadlessChromium>(QStringList{urls.value(0)});
    // A browser that failed to start is still returned, so the fixture's SetUp reports the failure
    // through started().
    if (!chromium->started()) return chromium;
    auto link = DevToolsLink::connect(endpointOf(chromium->port()), 5000);
    // Each createTarget call waits up to 5000 ms for its answer, so the tabs are created in list
    // order.
    for (const QString& url : urls.mid(1)) link->call({"Target.createTarget", {{"url", url}}, {}}, 5000);
    return chromium;
}

// The web browser windows of a fresh enumeration, in its order.
std::vector<std::shared_ptr<BrowserWindow>> webWindows(BrowserHost& host) {
    std::vector<std::shared_ptr<BrowserWindow>> out;
    // A fresh enumeration on every call, so tabs that opened or closed since the last one are
    // reflected. Null items and windows that are not web browsers are skipped.
    auto windows = host.createShellWindows();
    for (std::int32_t i = 0; i < windows->Count(); ++i) {
        auto w = windows->Item(i);
        if (w && isWebBrowserWindow(*w)) out.push_back(w);
    }
    return out;
}

std::shared_ptr<BrowserWindow> windowShowing(BrowserHost& host, const std::string& url) {
    // Matches the exact address, not its normalized key, and returns the first such tab in
    // enumeration order.
    for (auto& w : webWindows(host))
        if (w->LocationURL() == url) return w;
    return nullptr;
}

// Waits until a tab shows `url` and its onload has run.
std::shared_ptr<BrowserWindow> waitForLoaded(BrowserHost& host, const std::string& url) {
    std::shared_ptr<BrowserWindow> found;
    // The windows are enumerated again on each poll because the tab may appear only later. After
    // 20000 ms the last result is returned, which may be null or a tab not yet loaded.
    test::pumpUntil(
        [&] {
            found = windowShowing(host, url);
            return found && found->LocationName().find("loaded") != std::string::npos;
        },
        20000);
    return found;
}

// The servers and the browser are shared by every test in the suite. Teardown resets the browser
// before deleting the servers it loads from.
class DevToolsHost : public ::testing::Test {
protected:
    static inline test::LoopbackHttpServer* server = nullptr;
    static inline test::LoopbackHttpServer* other = nullptr;  // a second origin
    static inline std::unique_ptr<test::HeadlessChromium> chromium;

    static void SetUpTestSuite() {
        server = new test::LoopbackHttpServer(TESSALY_TEST_DATA "/pages");
        // A second origin for the cross-origin image. It has no handler, so it only serves what
        // its own server provides from the pages folder.
        other = new test::LoopbackHttpServer(TESSALY_TEST_DATA "/pages");
        // The main server's pages point their cross-origin image at the second server.
        servePages(*server, other->origin());
        const QString o = server->origin();
        chromium = startBrowser({o + "/same.html", o + "/gallery0.html", o + "/same.html",
                                               o + "/gallery1.html", o + "/gallery5.html", o + "/tags.html",
                                               o + "/plain.html", "https://127.0.0.1:" + QString::number(server->port()) + "/plain.html",
                                               o + "/my%20page.html", "file://" TESSALY_TEST_DATA "/pages/three-images.html"});
    }
    static void TearDownTestSuite() {
        chromium.reset();
        delete other;
        delete server;
    }

    // Each test fails here, not somewhere deeper, when the browser did not start.
    void SetUp() override { ASSERT_TRUE(chromium->started()); }

    std::string url(const char* path) const { return (server->origin() + path).toStdString(); }
    // The normalized form that lookUpBrowserWindow and listBrowserPages compare tabs by.
    std::string key(const char* path) const { return NormalizeAddress(url(path)); }

    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    // Declared after prompts and shell, so both are constructed before the host is.
    DevToolsBrowserHost host{endpointOf(chromium->port()), prompts, shell};
};

TEST_F(DevToolsHost, TabsAreWebBrowserWindowsWithTheirAddressAndTitle) {
    // Waiting for one page to load ensures the browser's tabs exist before they are counted.
    ASSERT_TRUE(waitForLoaded(host, url("/plain.html")));
    auto windows = host.createShellWindows();
    int tabs = 0;
    for (std::int32_t i = 0; i < windows->Count(); ++i) {
        auto w = windows->Item(i);
        ASSERT_TRUE(w);
        const std::string owner = w->FullName();
        if (isWebBrowserWindow(*w)) {
            ++tabs;
            // 13 is the length of this suffix including its slash, so the owner name must end with
            // exactly that suffix.
            EXPECT_EQ(owner.rfind("/iexplore.exe"), owner.size() - 13) << owner;
        } else {
            // Whatever else the browser lists (its UI pieces, workers) is another kind of window.
            EXPECT_EQ(owner.find("iexplore.exe"), std::string::npos) << owner;
            // A prefix test: rfind from position 0 only matches "http" at the very start.
            EXPECT_EQ(w->LocationURL().rfind("http", 0), std::string::npos) << w->LocationURL();
        }
    }
    // Ten tabs, one for each address that SetUpTestSuite opened.
    EXPECT_EQ(tabs, 10);
    auto plain = windowShowing(host, url("/plain.html"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->LocationName(), "plain loaded");
    EXPECT_NE(host.describeLink().find("Linked to "), std::string::npos) << host.describeLink();
    // The version string the browser reports appears in the description of the link.
    EXPECT_NE(host.describeLink().find("Chrome/"), std::string::npos) << host.describeLink();
}

TEST_F(DevToolsHost, TheLookupFindsPagesByTheirKeyAndTheFirstTabWins) {
    // Both copies of the page set a random title, so the two tabs can be told apart.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            int titled = 0;
            for (auto& w : webWindows(host))
                if (w->LocationURL() == url("/same.html") && w->LocationName().rfind("same ", 0) == 0) ++titled;
            return titled == 2;
        },
        20000));
    std::vector<std::string> sameTitles;
    // The titles are collected in enumeration order, so sameTitles[0] belongs to the tab that
    // comes first.
    for (auto& w : webWindows(host))
        if (NormalizeAddress(w->LocationURL()) == key("/same.html")) sameTitles.push_back(w->LocationName());
    ASSERT_EQ(sameTitles.size(), 2u);
    ASSERT_NE(sameTitles[0], sameTitles[1]);

    std::shared_ptr<BrowserWindow> current;
    std::string target = key("/same.html");
    // The first of two tabs with the same key is the one returned.
    lookUpBrowserWindow(host, target, current);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->LocationName(), sameTitles[0]);

    const std::string https = "https://127.0.0.1:" + std::to_string(server->port()) + "/plain.html";
    // A secure tab's address has the same key as a plain one: the first of them in the browser's
    // tab order wins.
    EXPECT_EQ(NormalizeAddress(https), key("/plain.html"));
    std::string firstPlain;
    for (auto& w : webWindows(host))
        if (firstPlain.empty() && NormalizeAddress(w->LocationURL()) == key("/plain.html")) firstPlain = w->LocationURL();
    ASSERT_TRUE(firstPlain == https || firstPlain == url("/plain.html")) << firstPlain;
    // The file page's key is its path with the leading slash removed by mid(1).
    const std::string file = QString(TESSALY_TEST_DATA "/pages/three-images.html").mid(1).toStdString();
    struct Case {
        std::string key;
        std::string expectedUrl;  // empty: no window
    } cases[] = {
        {key("/plain.html"), firstPlain},
        {"127.0.0.1:" + std::to_string(server->port()) + "/my page.html", url("/my%20page.html")},
        {"127.0.0.1:" + std::to_string(server->port()) + "/my%20page.html", url("/my%20page.html")},
        {file, "file://" TESSALY_TEST_DATA "/pages/three-images.html"},
        {"127.0.0.1:" + std::to_string(server->port()) + "/nowhere.html", ""},
    };
    for (const Case& c : cases) {
        std::string t = c.key;
        // current still holds the previous case's window, so the miss case also shows that a
        // failed lookup clears it.
        lookUpBrowserWindow(host, t, current);
        if (c.expectedUrl.empty()) {
            EXPECT_FALSE(current) << c.key;
        } else {
            ASSERT_TRUE(current) << c.key;
            EXPECT_EQ(current->LocationURL(), c.expectedUrl) << c.key;
        }
    }

    // The Web Page list: every tab once, normalized, in the same order; nothing else.
    const std::vector<std::string> pages = listBrowserPages(host);
    std::vector<std::string> expected;
    for (auto& w : webWindows(host))
        if (!w->LocationURL().empty()) expected.push_back(NormalizeAddress(w->LocationURL()));
    EXPECT_EQ(pages, expected);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), key("/same.html")), 2);
    EXPECT_EQ(std::count(pages.begin(), pages.end(), file), 1);
}

TEST_F(DevToolsHost, ImagesAreReadWithTheirSizes) {
    struct Expected {
        std::string src;
        std::string fileSize;
        int height;
        int width;
    };
    const std::string o = server->origin().toStdString();
    const struct {
        const char* path;
        std::vector<Expected> images;
    } pages[] = {
        {"/gallery0.html", {}},
        {"/gallery1.html", {{o + "/red.png", kRedPngSize, 30, 40}}},
        {"/gallery5.html",
         {{o + "/red.png?a", kRedPngSize, 11, 10},
          {o + "/red.png?b", kRedPngSize, 13, 12},
          {other->origin().toStdString() + "/red.png", kRedPngSize, 15, 14},  // cross-origin: from the resource tree
          {o + "/missing.png", "", 17, 16},                                    // broken: no size
          {o + "/red.png?c", kRedPngSize, 30, 40}}},  // no attributes: its natural size
    };
    for (const auto& page : pages) {
        // Each page is read only after its onload has run, so every image has either loaded or
        // failed.
        auto w = waitForLoaded(host, url(page.path));
        ASSERT_TRUE(w) << page.path;
        auto images = w->Document()->images();
        ASSERT_EQ(images->length(), static_cast<int>(page.images.size())) << page.path;
        for (std::size_t i = 0; i < page.images.size(); ++i) {
            auto e = images->item(static_cast<int>(i));
            EXPECT_EQ(e->src(), page.images[i].src) << page.path << " " << i;
            EXPECT_EQ(e->fileSize(), page.images[i].fileSize) << page.path << " " << i;
            EXPECT_EQ(e->height(), page.images[i].height) << page.path << " " << i;
            EXPECT_EQ(e->width(), page.images[i].width) << page.path << " " << i;
        }
        // Reading one past the last index throws instead of returning null.
        EXPECT_THROW(images->item(static_cast<int>(page.images.size())), Failure);
    }

    // An image the page adds later is measured too, though the page was read before.
    auto five = windowShowing(host, url("/gallery5.html"));
    ASSERT_TRUE(five);
    // A second, independent connection to the browser; it attaches its own session to gallery5's
    // target, found by its exact address.
    auto editor = DevToolsLink::connect(endpointOf(chromium->port()), 5000);
    QString fiveId;
    for (const TargetInfo& t : editor->targets(5000))
        if (t.url.toStdString() == url("/gallery5.html")) fiveId = t.id;
    const QString session = editor->session(fiveId, 5000);
    // The promise settles once the added image has loaded; the call waits up to 10000 ms.
    editor->call({"Runtime.evaluate",
                  evaluateParams("new Promise(function (done) { var i = new Image(); i.onload = done; i.src = '" +
                                 other->origin() + "/red.png?late'; document.body.appendChild(i); })"),
                  session},
                 10000);
    // A new images() call on the same window object that was read before now counts six, one more
    // than the five served.
    auto images = five->Document()->images();
    ASSERT_EQ(images->length(), 6);
    EXPECT_EQ(images->item(5)->src(), other->origin().toStdString() + "/red.png?late");
    EXPECT_EQ(images->item(5)->fileSize(), kRedPngSize);
    // Index 3 is missing.png, which still has no size after the later read.
    EXPECT_EQ(images->item(3)->fileSize(), "");  // still broken
}

TEST_F(DevToolsHost, EmbedAndIframeElementsAndTheWholeDocument) {
    auto w = waitForLoaded(host, url("/tags.html"));
    ASSERT_TRUE(w);
    auto doc = w->Document();
    auto embeds = doc->getElementsByTagName("embed");
    ASSERT_EQ(embeds->length(), 1);
    EXPECT_EQ(embeds->item(0)->src(), url("/movie.swf"));
    EXPECT_EQ(embeds->item(0)->height(), 240);
    auto frames = doc->getElementsByTagName("iframe");
    ASSERT_EQ(frames->length(), 1);
    EXPECT_EQ(frames->item(0)->src(), url("/frame.html"));
    EXPECT_EQ(frames->item(0)->width(), 200);
    EXPECT_EQ(doc->getElementsByTagName("video")->length(), 0);
    // The six elements listed, and no element from inside the iframe's document.
    EXPECT_EQ(doc->all()->length(), 6);  // html, head, title, body, embed, iframe
    // The person's tabs are never written to.
    EXPECT_THROW(doc->clear(), Failure);
    EXPECT_THROW(doc->write("<p>x</p>"), Failure);
    EXPECT_THROW(doc->close(), Failure);
}

TEST_F(DevToolsHost, SavePageWritesOneMhtmlFileAtTheChosenPathAndNothingOnCancel) {
    auto w = waitForLoaded(host, url("/gallery5.html"));
    ASSERT_TRUE(w);
    QTemporaryDir dir;
    const std::string path = dir.filePath("saved.mhtml").toStdString();
    // Only one path is queued, so the second save below finds none; the test expects that to act
    // as a cancel.
    prompts.savePaths.push_back(path);
    w->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "save");
    QFile saved(QString::fromStdString(path));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray mhtml = saved.readAll();
    EXPECT_TRUE(mhtml.contains("multipart/related")) << mhtml.left(300).toStdString();
    EXPECT_TRUE(mhtml.contains(QByteArray::fromStdString(url("/gallery5.html"))));
    // The saved archive holds the cross-origin image as well as the page itself.
    EXPECT_TRUE(mhtml.contains(other->origin().toUtf8() + "/red.png"));  // the cross-origin image goes in too

    // Cancelled: no file at all.
    QTemporaryDir empty;
    // No path is left in the queue, yet the prompt is still shown, as the count of 2 checks.
    w->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER);
    EXPECT_EQ(prompts.shown.size(), 2u);
    EXPECT_TRUE(QDir(empty.path()).isEmpty());
    // The first folder still holds only the one file from the first save.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"saved.mhtml"});
    // A command pair other than save-as with a prompt throws.
    EXPECT_THROW(w->ExecWB(1, 1), Failure);
}

TEST_F(DevToolsHost, NewWindowsOpenInTheBrowserAndATabClosedMeanwhileIsGone) {
    auto app = host.createBrowserApplication();
    app->setVisible(true);
    app->Navigate(url("/newwin.html?n=1"));
    // The server's request log shows that the browser fetched the page.
    EXPECT_TRUE(test::pumpUntil([&] { return !server->requestsTo("/newwin.html?n=1").isEmpty(); }, 20000));
    auto w = waitForLoaded(host, url("/newwin.html?n=1"));
    ASSERT_TRUE(w);
    EXPECT_TRUE(shell.opened.empty());

    // Close that tab from another connection while a collection and a window of it are held.
    auto windows = host.createShellWindows();
    int position = -1;
    for (std::int32_t i = 0; i < windows->Count(); ++i)
        if (auto x = windows->Item(i); x && x->LocationURL() == url("/newwin.html?n=1")) position = i;
    ASSERT_GE(position, 0);
    // A separate connection closes the tab, so the host learns of it only from the browser.
    auto closer = DevToolsLink::connect(endpointOf(chromium->port()), 5000);
    for (const TargetInfo& t : closer->targets(5000))
        if (t.url.toStdString() == url("/newwin.html?n=1")) closer->call({"Target.closeTarget", {{"targetId", t.id}}, {}}, 5000);
    // The collection taken before the close empties that slot rather than keeping a stale window
    // there.
    EXPECT_TRUE(test::pumpUntil([&] { return windows->Item(position) == nullptr; }, 10000));
    EXPECT_THROW(w->LocationURL(), Failure);
    // Both the window and a document read from it throw once their tab is gone.
    EXPECT_THROW(w->Document()->images()->length(), Failure);
}

TEST_F(DevToolsHost, APickedTabIsReadAtOnceAndOneClosedBeforeItsReadIsGone) {
    // The lookup's pick attaches the tab's session without waiting; a read right after it takes
    // that session as it comes, and a second pick attaches nothing new.
    for (const char* path : {"/newwin.html?n=2", "/newwin.html?n=3"}) {
        // Each address gets its own browser application, and therefore its own tab.
        auto app = host.createBrowserApplication();
        app->Navigate(url(path));
        ASSERT_TRUE(waitForLoaded(host, url(path))) << path;
    }
    std::shared_ptr<BrowserWindow> picked;
    std::string target = key("/newwin.html?n=2");
    lookUpBrowserWindow(host, target, picked);
    ASSERT_TRUE(picked);
    picked->picked();
    EXPECT_EQ(picked->Document()->images()->length(), 0);
    // A second read of the same picked tab gives the same answer.
    EXPECT_EQ(picked->Document()->images()->length(), 0);

    // A tab closed between its pick and its read: the read says so, without waiting out a bound.
    target = key("/newwin.html?n=3");
    lookUpBrowserWindow(host, target, picked);
    ASSERT_TRUE(picked);
    auto closer = DevToolsLink::connect(endpointOf(chromium->port()), 5000);
    for (const TargetInfo& t : closer->targets(5000))
        if (t.url.toStdString() == url("/newwin.html?n=3")) closer->call({"Target.closeTarget", {{"targetId", t.id}}, {}}, 5000);
    // The read below happens only after the enumeration no longer shows the tab.
    ASSERT_TRUE(test::pumpUntil([&] { return !windowShowing(host, url("/newwin.html?n=3")); }, 10000));
    EXPECT_THROW(picked->Document()->images()->length(), Failure);
}

TEST(DevToolsHostWithoutBrowser, NothingListeningHasNoWindowsAndSaysHowToStartABrowser) {
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    const quint16 port = deadPort();
    DevToolsBrowserHost host(endpointOf(port), prompts, shell, {1000, 1000, 1000});
    // With nothing listening, enumeration returns an empty collection instead of throwing.
    EXPECT_EQ(host.createShellWindows()->Count(), 0);
    try {
        host.checkLink();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        // The failure names the command that starts a browser on the same port.
        EXPECT_NE(f.description().find("chromium --remote-debugging-port=" + std::to_string(port)), std::string::npos)
            << f.description();
    }
    EXPECT_EQ(host.describeLink(), "Not linked to a browser (none at 127.0.0.1:" + std::to_string(port) +
                                       "). Start one with: chromium --remote-debugging-port=" + std::to_string(port));
    // A new window then opens in the desktop's default browser.
    host.createBrowserApplication()->Navigate("http://127.0.0.1:9/tool?url=x&y=1");
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://127.0.0.1:9/tool?url=x&y=1"});
}

TEST(DevToolsHostWithoutBrowser, AnAddressOffThisComputerIsRefusedWithoutContactingIt) {
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    DevToolsBrowserHost host(parseDevToolsEndpoint("10.1.2.3:9222", "test"), prompts, shell);
    // An address that is not loopback gives no windows, and describeLink names the reason.
    EXPECT_EQ(host.createShellWindows()->Count(), 0);
    EXPECT_NE(host.describeLink().find("loopback"), std::string::npos) << host.describeLink();
    EXPECT_THROW(host.checkLink(), Failure);
}

TEST(DevToolsHostFailures, ABrowserKilledDuringAnEnumerationIsAFailure) {
    test::LoopbackHttpServer server;
    servePages(server, {});
    const QString o = server.origin();
    // A browser and server of its own, since this test kills the browser.
    auto browser = startBrowser({o + "/plain.html", o + "/same.html", o + "/tags.html"});
    test::HeadlessChromium& chromium = *browser;
    ASSERT_TRUE(chromium.started());
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    DevToolsBrowserHost host(endpointOf(chromium.port()), prompts, shell);
    // Up to 20000 ms for all three tabs to show as web browser windows.
    ASSERT_TRUE(test::pumpUntil([&] { return webWindows(host).size() == 3; }, 20000));

    auto windows = host.createShellWindows();
    ASSERT_GE(windows->Count(), 3);
    auto first = windows->Item(0);
    // Pictures asked for without waiting when the browser goes: the ask ends, with nothing given.
    bool asked = false;
    int given = 0;
    // Two pictures with a limit of 1 << 20 bytes (1048576). The first callback counts each picture
    // that arrives available; the second marks that the request has ended.
    first->askPictures({(o + "/red.png").toStdString(), (o + "/blue.png").toStdString()}, 1 << 20,
                       [&](std::size_t, PictureFile file) { given += file.state == PictureFile::State::Available; },
                       [&] { asked = true; });
    // The browser is killed right after the request, before any answer comes.
    chromium.kill();
    EXPECT_TRUE(test::pumpUntil([&] { return asked; }, 10000));
    EXPECT_EQ(given, 0);
    auto enumerate = [&] {
        for (std::int32_t i = 0; i < windows->Count(); ++i)
            if (auto w = windows->Item(i)) w->LocationURL();
    };
    // Reading any window of the collection taken before the kill throws.
    EXPECT_THROW(enumerate(), Failure);
    EXPECT_THROW(first->FullName(), Failure);
    EXPECT_THROW(first->Document(), Failure);
    // Afterwards the browser is simply not running: a new lookup finds no window.
    std::string target = NormalizeAddress((o + "/plain.html").toStdString());
    // current starts out holding a window, so the expectation below shows that the lookup clears
    // it.
    std::shared_ptr<BrowserWindow> current = first;
    lookUpBrowserWindow(host, target, current);
    EXPECT_FALSE(current);
    EXPECT_EQ(host.describeLink().rfind("Not linked to a browser", 0), 0u);
}

TEST(DevToolsHostFailures, ATabShowingAnAlertFailsTheReadInsteadOfHanging) {
    test::LoopbackHttpServer server(TESSALY_TEST_DATA "/pages");
    servePages(server, {});
    auto browser = startBrowser({server.origin() + "/plain.html", server.origin() + "/alert.html"});
    test::HeadlessChromium& chromium = *browser;
    ASSERT_TRUE(chromium.started());
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    DevToolsBrowserHost host(endpointOf(chromium.port()), prompts, shell, {3000, 1500, 1500});
    // The request for the page's image shows that alert.html is loading, since its title never
    // says "loaded".
    ASSERT_TRUE(test::pumpUntil([&] { return !server.requestsTo("/red.png?alert").isEmpty(); }, 20000));
    test::pumpFor(500);  // the load finishes and the alert shows

    const std::string alertUrl = (server.origin() + "/alert.html").toStdString();
    std::string target = NormalizeAddress(alertUrl);
    std::shared_ptr<BrowserWindow> current;
    lookUpBrowserWindow(host, target, current);  // the address is known without asking the tab
    ASSERT_TRUE(current);
    try {
        // The read fails with a description that names both the silence and the alert.
        current->Document()->images()->length();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find("did not answer"), std::string::npos) << f.description();
        EXPECT_NE(f.description().find("alert"), std::string::npos) << f.description();
    }
    // Its pictures, asked for without waiting, end once the time passes, none given.
    bool asked = false;
    int given = 0;
    current->askPictures({(server.origin() + "/red.png?alert").toStdString()}, 1 << 20,
                         [&](std::size_t, PictureFile file) { given += file.state == PictureFile::State::Available; },
                         [&] { asked = true; });
    EXPECT_TRUE(test::pumpUntil([&] { return asked; }, 10000));
    EXPECT_EQ(given, 0);
    // A save path is queued, so the failure below comes from the tab, not from a cancelled prompt;
    // no file appears at that path.
    prompts.savePaths.push_back(QDir::temp().filePath("tessaly-alert-never.mhtml").toStdString());
    EXPECT_THROW(current->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER), Failure);
    EXPECT_FALSE(QFile::exists(QDir::temp().filePath("tessaly-alert-never.mhtml")));
    // The other tab still answers.
    auto plain = waitForLoaded(host, (server.origin() + "/plain.html").toStdString());
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->Document()->images()->length(), 0);
}

}  // namespace
}  // namespace tessaly::devtools
