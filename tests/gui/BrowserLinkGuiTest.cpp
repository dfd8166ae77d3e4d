/*
 * Drives the real preview window against one headless Chromium and one https loopback server that
 * LinkedWindow starts once for the whole suite and shares between tests. Each test builds its own
 * DevTools host and window through start(), which runs the program's start-up (MduMain) with
 * recording test doubles. The test then acts through the Pages menu, page scripts or real mouse
 * clicks on the preview surface. Results are read from SharedState, from the recorded prompts and
 * shell opens, and from the browser's own tab list over a fresh DevTools link. Every helper that
 * touches `window` needs start() to have run first.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "GalleryFixture.h"
#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "startup/MduMain.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"
#include "webengine/WebEngineBrowser.h"

// The preview window linked to a real headless Chromium that shows a secure page (a loopback
// https server with a throwaway certificate, which the browser is told to accept): the start-up
// finds the page, "Image Gallery of This Page" builds its gallery or says why it cannot, and a
// click on a thumbnail opens the full image in a new window of that browser.

namespace tessaly {
namespace {

using devtools::DevToolsBrowserHost;
using devtools::DevToolsLink;
using devtools::parseDevToolsEndpoint;

// Returns a loopback port that had a listener a moment before and has none once the function
// returns, so a DevTools link to it finds no browser; asking for port 0 lets the system pick a
// free one.
quint16 deadPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();  // closed when s goes
}

class LinkedWindow : public ::testing::Test {
protected:
    // Shared by every test of the suite. TearDownTestSuite resets the browser before deleting this
    // server, so the browser goes before the pages it shows.
    static inline test::LoopbackHttpServer* secure = nullptr;
    static inline std::unique_ptr<test::HeadlessChromium> chromium;

    static void SetUpTestSuite() {
        secure = new test::LoopbackHttpServer({}, test::LoopbackHttpServer::Scheme::Https);
        test::serveGalleryFixture(*secure);
        chromium = std::make_unique<test::HeadlessChromium>(QStringList{secure->origin() + "/page.html"},
                                                            QStringList{"--ignore-certificate-errors"});
        // Gives the browser up to 20 seconds to request at least 11 pictures under /img/, so tests
        // begin with the page loaded. The wait's result is ignored; SetUp checks only that the
        // server listens and the browser started.
        if (chromium->started()) test::pumpUntil([] { return secure->requestsTo("/img/").size() >= 11; }, 20000);
    }
    static void TearDownTestSuite() {
        chromium.reset();
        delete secure;
    }

    // A fresh temporary folder for each test, removed together with the fixture.
    QTemporaryDir programFolder;
    SharedState state;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    test::MemorySettings settings;
    // Both are made in start() rather than SetUp, so each test chooses its command line and port.
    // `window` is declared after `host`, so it is destroyed first.
    std::unique_ptr<DevToolsBrowserHost> host;
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        ASSERT_TRUE(secure->listening()) << "no TLS for the secure page (is openssl installed?)";
        ASSERT_TRUE(chromium->started());
        state.AppPath = TESSALY_RESOURCE_DIR;
    }

    // Starts as the program does for `commandLine`, linked to the browser at `port`.
    void start(const std::string& commandLine, quint16 port) {
        host = std::make_unique<DevToolsBrowserHost>(parseDevToolsEndpoint(QString::number(port), "test"), prompts,
                                                     shell);
        // Only this callback sets `window`. The assertion that Main returned PreviewShown runs
        // before `window` is used.
        MduMain startup(state, settings, shell, prompts, *host, [&] {
            PreviewServices services{state, *host, prompts, app, pump, shell};
            services.decimalSeparator = ".";
            // An address gallery's log goes to the test's folder, not into the build tree.
            services.installed = true;
            services.dataFolder = programFolder.path().toStdString();
            window = std::make_unique<PreviewWindow>(services);
            window->showAndLoad();
        });
        ASSERT_EQ(startup.Main(commandLine), StartOutcome::PreviewShown);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void galleryOfThisPage() {
        // Relies on the gallery action being first in the Pages menu. The text check stops the
        // test before a reordered menu could trigger the wrong action.
        QAction* gallery = window->pagesMenu()->actions().at(0);
        ASSERT_EQ(gallery->text(), "Image &Gallery of This Page");
        gallery->trigger();
    }

    QVariant inPreview(const QString& script) { return runPageScript(window->previewView()->page(), script); }

    // Clicks with the mouse in the middle of the preview page's element `selector`, once the page
    // has laid it out.
    void clickInPreview(const QString& selector) {
        // The script returns the centre of the element's bounding box in viewport coordinates, or
        // an empty array while no element matches. It is polled for up to 20 seconds until two
        // numbers come back. `selector` is pasted inside single quotes, so it must not contain
        // one.
        QVariantList r;
        ASSERT_TRUE(test::pumpUntil(
            [&] {
                r = inPreview("(() => { const e = document.querySelector('" + selector +
                              "'); if (!e) return []; const b = e.getBoundingClientRect();"
                              " return [b.left + b.width / 2, b.top + b.height / 2]; })()")
                        .toList();
                return r.size() == 2;
            },
            20000))
            << selector.toStdString();
        // Mouse events go to the view's focus proxy, the widget that draws the page, and viewport
        // coordinates are used as its widget coordinates. For example, a box at left 10, top 20,
        // 300 by 100 gives 160,70; toInt drops any fraction.
        QWidget* surface = window->previewView()->focusProxy();
        ASSERT_NE(surface, nullptr);
        const QPoint at(r.at(0).toInt(), r.at(1).toInt());
        QTest::mouseMove(surface, at);
        QTest::mouseClick(surface, Qt::LeftButton, {}, at);
    }

    // The addresses of the browser's tabs.
    QStringList browserTabs() {
        // Each call opens its own DevTools link and lists targets within 5 seconds. Only targets
        // of type "page" are counted as tabs.
        auto link = DevToolsLink::connect(parseDevToolsEndpoint(QString::number(chromium->port()), "test"), 5000);
        QStringList urls;
        for (const auto& t : link->targets(5000))
            if (t.type == "page") urls << t.url;
        return urls;
    }
};

TEST_F(LinkedWindow, TheGalleryOfASecurePageIsBuiltFromItsTab) {
    start((secure->origin() + "/page.html IV").toStdString(), chromium->port());
    ASSERT_NE(state.CurrentBrowser, nullptr) << "the secure page is found";
    galleryOfThisPage();
    // gtest evaluates the streamed message only when the expectation fails, so front() is never
    // called on an empty list of messages.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    // The gallery's HTML lands in state.PageHtml. The preview is then polled until it holds 12
    // images, and the 1.5 second pause lets them paint before the screenshot.
    EXPECT_NE(state.PageHtml.find("Showing 12 results."), std::string::npos);
    EXPECT_TRUE(test::pumpUntil([&] { return inPreview("document.images.length").toInt() == 12; }, 20000));
    test::pumpFor(1500);
    window->grab().save(test::screenshotPath("linked-secure-gallery"));
}

TEST_F(LinkedWindow, APageThatIsNotOpenIsNamedWithTheWayToPickOne) {
    const std::string elsewhere = (secure->origin() + "/elsewhere.html").toStdString();
    start(elsewhere + " IV", chromium->port());
    EXPECT_EQ(state.CurrentBrowser, nullptr);
    galleryOfThisPage();
    ASSERT_EQ(prompts.shown.size(), 1u);
    const std::string& text = prompts.shown[0].text;
    // rfind with a start position of 0 is a prefix test: it returns 0 only when the text begins
    // with the apology.
    EXPECT_EQ(text.rfind("Sorry,Image Preview cannot be created.\n\n", 0), 0u) << text;
    EXPECT_NE(text.find("The page " + elsewhere + " is not open in the linked browser."), std::string::npos) << text;
    EXPECT_NE(text.find("Web Page menu"), std::string::npos) << text;
    EXPECT_NE(text.find("Linked to "), std::string::npos) << "it names the browser it looked in: " << text;
}

TEST_F(LinkedWindow, AThumbnailOpensItsImageInANewWindowOfTheLinkedBrowser) {
    start((secure->origin() + "/page.html IV").toStdString(), chromium->port());
    galleryOfThisPage();
    ASSERT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    const QString image = secure->origin() + "/img/01.png";
    // The full image must not be open before the click, so a tab found afterwards can only come
    // from the click.
    ASSERT_FALSE(browserTabs().contains(image));
    // Under load the page may still move its cells when the click lands: the click is tried again.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        clickInPreview("img");
        // Each attempt waits up to 8 seconds, so three attempts bound the loop at about 24 seconds
        // plus the clicks.
        opened = test::pumpUntil([&] { return browserTabs().contains(image); }, 8000);
    }
    EXPECT_TRUE(opened) << browserTabs().join(' ').toStdString();
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    // Nothing went to the desktop shell, so the image opened in the linked browser and not in the
    // default one.
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(LinkedWindow, WithNoBrowserLinkedALinkWithATargetOpensInTheDefaultBrowser) {
    // With nothing listening on the port, no browser is linked. PageHtml is then replaced by a
    // single full-size link, and WritePreviewDocument shows it so the click has a known target.
    start("http://127.0.0.1:9/page.html IV", deadPort());
    state.PageHtml = "<!DOCTYPE html><body><a id=out target=_blank href=\"http://127.0.0.1:9/elsewhere.html\""
                     " style=\"display:block;width:300px;height:100px\">out</a></body>";
    window->logic().WritePreviewDocument();
    clickInPreview("#out");
    EXPECT_TRUE(test::pumpUntil([&] { return !shell.opened.empty(); }, 20000));
    // The shell must have received exactly the link's address, once.
    EXPECT_EQ(shell.opened, std::vector<std::string>{"http://127.0.0.1:9/elsewhere.html"});
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
}

// The hidden browser of the address gallery reads the same sizes as the linked browser: past the
// 250 entries of a page's default timing buffer, and for pictures from another site that sends no
// Timing-Allow-Origin. A broken picture has an empty size in both.
TEST_F(LinkedWindow, TheAddressGalleryShowsTheSameSizesAsTheLinkedBrowser) {
    // 270 same-site pictures exceed the 250-entry buffer named above, and together with 4
    // cross-site pictures and 1 broken one the gallery should report 275 results.
    constexpr int kSameSite = 270;
    constexpr int kOtherSite = 4;
    // Each picture is drawn once, so every request for it gets the same bytes.
    auto pictures = std::make_shared<QMap<int, QByteArray>>();
    const auto picture = [pictures](int n) {
        if (!pictures->contains(n)) pictures->insert(n, test::fixturePicture(n));
        return pictures->value(n);
    };
    test::LoopbackHttpServer other;
    other.setHandler([picture](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        if (!r.path.startsWith("/x/")) return false;
        reply.contentType = "image/png";
        // mid(3) drops "/x/" and chopped(4) drops ".png". For example, "/x/3.png" becomes "3.png",
        // then "3".
        reply.body = picture(1000 + r.path.mid(3).chopped(4).toInt());
        return true;
    });
    test::LoopbackHttpServer site;
    QByteArray page = "<!DOCTYPE html><html><body>";
    for (int n = 1; n <= kSameSite; ++n) page += "<img src=\"p/" + QByteArray::number(n) + ".png\">";
    for (int n = 1; n <= kOtherSite; ++n)
        page += "<img src=\"" + other.origin().toUtf8() + "/x/" + QByteArray::number(n) + ".png\">";
    page += "<img src=\"p/missing.png\" width=20 height=20></body></html>";
    site.setHandler([page, picture](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        if (r.path == "/many.html") {
            reply.body = page;
            return true;
        }
        // missing.png is excluded, so the handler returns false for it and gives no picture. That
        // is the broken picture the gallery must show without a size.
        if (r.path.startsWith("/p/") && r.path != "/p/missing.png") {
            reply.contentType = "image/png";
            reply.body = picture(r.path.mid(3).chopped(4).toInt());
            return true;
        }
        return false;
    });
    const QString address = site.origin() + "/many.html";
    // Opens the page in a new tab of the shared browser through DevTools. The wait needs 271
    // requests under /p/: the 270 pictures plus missing.png.
    auto link = DevToolsLink::connect(parseDevToolsEndpoint(QString::number(chromium->port()), "test"), 5000);
    link->call({"Target.createTarget", {{"url", address}}, {}}, 5000);
    ASSERT_TRUE(test::pumpUntil([&] { return site.requestsTo("/p/").size() >= kSameSite + 1; }, 30000));

    start((address + " IV").toStdString(), chromium->port());
    ASSERT_NE(state.CurrentBrowser, nullptr);
    ASSERT_TRUE(window->logic().CreateImagePreview()) << prompts.messages().front();
    // The linked gallery is saved before PageHtml is cleared, so the address gallery's result
    // cannot be this one left over.
    const std::string linked = state.PageHtml;

    WebEngineBrowser& hidden = window->hiddenBrowser();
    hidden.Navigate(address.toStdString());
    ASSERT_TRUE(test::pumpUntil([&] { return !hidden.Busy(); }, 30000));
    // `complete` is also true for an image that failed, so this waits until every picture, broken
    // or not, has settled.
    ASSERT_TRUE(test::pumpUntil(
        [&] { return runPageScript(hidden.page(), "Array.from(document.images).every(i => i.complete)").toBool(); },
        30000));
    state.PageHtml.clear();
    ASSERT_TRUE(window->logic().CreateUrlImagePreview()) << prompts.messages().front();
    const std::string fromAddress = state.PageHtml;

    const auto count = [](const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // Counts occurrences by stepping one character past each match, so overlapping matches are
        // counted too.
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_NE(fromAddress.find("Showing " + std::to_string(kSameSite + kOtherSite + 1) + " results."), std::string::npos);
    // An empty size leaves three &nbsp; before "kb", while a zero size would put "0" there;
    // exactly one empty size is expected, from the broken picture.
    EXPECT_EQ(count(fromAddress, "&nbsp;&nbsp;&nbsp;kb"), 1u) << "only the broken picture has no size";
    EXPECT_EQ(count(fromAddress, "&nbsp;&nbsp;0&nbsp;kb"), 0u) << "no picture shows a size of 0";
    EXPECT_EQ(count(linked, "&nbsp;&nbsp;&nbsp;kb"), 1u);
    // `differs` ends as the length of the common prefix. The failure message shows 400 characters
    // starting 300 before it; a first difference at 1000 shows characters 700 to 1099 of both
    // galleries.
    std::size_t differs = 0;
    while (differs < linked.size() && differs < fromAddress.size() && linked[differs] == fromAddress[differs]) ++differs;
    const std::size_t from = differs > 300 ? differs - 300 : 0;
    EXPECT_TRUE(fromAddress == linked) << "the address gallery differs from the linked browser's:\n"
                                       << fromAddress.substr(from, 400) << "\nlinked:\n"
                                       << linked.substr(from, 400);
}

}  // namespace
}  // namespace tessaly
