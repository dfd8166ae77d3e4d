/*
 * Drives the preview window's image gallery end to end against a loopback HTTP server that serves
 * the gallery fixture page, with the person's browser played by a Qt WebEngine page wrapped as a
 * BrowserWindow. The GalleryGui fixture copies the stylesheet and icons into a temporary program
 * folder, starts the server and shows a PreviewWindow. openTab then loads the page into the tab
 * and waits until every picture is complete. Only after that does it make the tab the host's only
 * window and the current browser. The tests start the gallery from the Pages menu, from the
 * window's logic or from the Web Page menu, and check the generated text in the shared state, the
 * rendered preview through page scripts, and the gallery log.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "GalleryFixture.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryLog.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"
#include "webengine/WebEngineBrowser.h"

namespace tessaly {
namespace {

// A tab of the person's browser, played by a Qt WebEngine page of the test: its document is
// the real document of the loaded page.
class WebEngineTab : public BrowserWindow {
public:
    // Keeps only a reference, so the wrapped WebEngineBrowser must stay alive for as long as calls
    // reach this tab.
    explicit WebEngineTab(WebEngineBrowser& browser) : m_browser(browser) {}
    // Reports the same program path that the memory host's windows report.
    std::string FullName() override { return MemoryBrowserWindow::kBrowserPath; }
    // Address and title are read live from the page, so they follow whatever the tab last loaded.
    std::string LocationURL() override { return m_browser.page()->url().toString().toStdString(); }
    std::string LocationName() override { return m_browser.page()->title().toStdString(); }
    std::shared_ptr<HtmlDocument> Document() override { return m_browser.Document(); }
    void ExecWB(int, int) override {}
    std::string savedPath() override { return {}; }

private:
    WebEngineBrowser& m_browser;
};

// The person's browser with the test's tabs.
class TabHost : public BrowserHost {
public:
    std::vector<std::shared_ptr<BrowserWindow>> tabs;

    // Each call builds a new ShellWindows over a copy of tabs, so tabs added afterwards are not
    // seen by a collection made earlier.
    std::shared_ptr<ShellWindows> createShellWindows() override {
        class Windows : public ShellWindows {
        public:
            explicit Windows(std::vector<std::shared_ptr<BrowserWindow>> w) : m_w(std::move(w)) {}
            std::int32_t Count() override { return static_cast<std::int32_t>(m_w.size()); }
            // at() throws std::out_of_range for an index outside 0..Count()-1 instead of reading
            // past the end.
            std::shared_ptr<BrowserWindow> Item(std::int32_t i) override { return m_w.at(static_cast<std::size_t>(i)); }

        private:
            std::vector<std::shared_ptr<BrowserWindow>> m_w;
        };
        return std::make_shared<Windows>(tabs);
    }
    std::shared_ptr<BrowserApplication> createBrowserApplication() override { return nullptr; }
    std::string describeLink() override { return "Linked to the test's pages."; }
};

// A program folder of its own (stylesheet and window pictures), so the gallery log stays here.
QString copyResources(const QTemporaryDir& dir) {
    // The resources are found relative to the test data directory, in the repository's ship
    // folder.
    const QString from = QStringLiteral(TESSALY_TEST_DATA "/../../resources/ship");
    QDir().mkpath(dir.filePath("icons"));
    QFile::copy(from + "/ps.css", dir.filePath("ps.css"));
    // QDir::Files lists plain files only, so subfolders of icons are not copied.
    for (const QString& name : QDir(from + "/icons").entryList(QDir::Files))
        QFile::copy(from + "/icons/" + name, dir.filePath("icons/" + name));
    // SetUp stores this path as AppPath, so the gallery's stylesheet link and its log both point
    // into the temporary folder.
    return dir.path();
}

// Members are built in declaration order and destroyed in reverse, so window goes first, before
// the tab, server, host and state it uses.
class GalleryGui : public ::testing::Test {
protected:
    QTemporaryDir programFolder;
    SharedState state;
    TabHost host;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump instantPump;
    test::RecordingShell shell;
    test::LoopbackHttpServer server;
    QWebEnginePage tabPage;
    std::unique_ptr<WebEngineBrowser> tab;
    std::unique_ptr<PreviewWindow> window;

    // A pump that lets the browsers work while the address gallery waits.
    class EventPump : public WaitPump {
    public:
        // Runs the Qt event loop for the whole wait, so network replies and page loads keep
        // progressing while the gallery waits.
        void sleepAndPump(std::chrono::milliseconds d) override { test::pumpFor(static_cast<int>(d.count())); }
    } pump;

    // Builds a new PreviewServices over the fixture's members on each call. It sets a fixed
    // decimal separator and bounds the gallery's waits at 20 seconds.
    PreviewServices services() {
        PreviewServices services{state, host, prompts, app, pump, shell};
        services.decimalSeparator = ".";
        services.waitBound = std::chrono::seconds(20);
        return services;
    }

    void SetUp() override {
        // AppPath must be set before the window is made, since the window reads its resources and
        // log location from it.
        state.AppPath = copyResources(programFolder).toStdString();
        state.PageAddress = "127.0.0.1/page.html";
        // The fixture page is served before the window exists, so no load can race the server's
        // setup.
        test::serveGalleryFixture(server);
        tab = std::make_unique<WebEngineBrowser>(&tabPage, programFolder.path());
        window = std::make_unique<PreviewWindow>(services());
        window->showAndLoad();
        // An ASSERT in SetUp stops the test before its body runs if the window never appears.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::string pageAddress() const { return (server.origin() + "/page.html").toStdString(); }

    void openTab() {
        tab->Navigate(pageAddress());
        // Not busy means the load has finished. Picture completeness is checked separately below,
        // because the gallery reads each picture's size from the page.
        ASSERT_TRUE(test::pumpUntil([&] { return !tab->Busy(); }, 20000));
        // Every picture has arrived, so the page can tell each one's size.
        ASSERT_TRUE(test::pumpUntil(
            [&] { return runPageScript(&tabPage, "Array.from(document.images).every(i => i.complete)").toBool(); },
            20000));
        // The tab is made visible to the host and the shared state only once its page is fully
        // loaded.
        host.tabs = {std::make_shared<WebEngineTab>(*tab)};
        state.CurrentBrowser = host.tabs.front();
    }

    // Runs the script in the preview page and returns the script's result value.
    QVariant inPreview(const QString& script) { return runPageScript(window->previewView()->page(), script); }

    // Polls for up to 20 s until exactly images pictures are present and each one is complete with
    // a nonzero naturalWidth. A picture that failed to load has width 0, so a single broken
    // thumbnail fails the check.
    bool previewShowsGallery(int images) {
        return test::pumpUntil(
            [&] {
                return inPreview("document.images.length === " + QString::number(images) +
                                 " && Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)")
                    .toBool();
            },
            20000);
    }
};

TEST_F(GalleryGui, TheGalleryOfAnOpenPageShowsInThePreviewWindow) {
    openTab();
    // The gallery entry is expected as the first action of the Pages menu; the '&' marks its
    // mnemonic.
    QAction* gallery = window->pagesMenu()->actions().at(0);
    ASSERT_EQ(gallery->text(), "Image &Gallery of This Page");
    gallery->trigger();
    // The streamed message is evaluated only if the assertion fails, that is, only when some
    // prompt was shown.
    ASSERT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    ASSERT_TRUE(previewShowsGallery(12)) << "every thumbnail loads from its own site";

    // PageHtml holds the gallery text the window generated.
    EXPECT_NE(state.PageHtml.find("Showing 12 results."), std::string::npos);
    // The stylesheet is linked by its absolute path inside the program folder.
    EXPECT_NE(state.PageHtml.find("href=\"" + state.AppPath + "/ps.css\""), std::string::npos);
    // The stylesheet from the program folder is in force: yellow gallery area, rounded bars.
    EXPECT_EQ(inPreview("getComputedStyle(document.querySelector('td.inside')).backgroundColor").toString(),
              "rgb(255, 244, 184)");
    EXPECT_EQ(inPreview("getComputedStyle(document.querySelector('b.r1')).display").toString(), "block");
    // One rounded box per picture.
    EXPECT_EQ(inPreview("document.querySelectorAll('table.rbox.w').length").toInt(), 12);
    // Four boxes to a row, side by side.
    EXPECT_TRUE(inPreview("(() => { const c = document.querySelectorAll('table.rbox.w');"
                          " const t = c[0].getBoundingClientRect().top;"
                          " return [1, 2, 3].every(i => c[i].getBoundingClientRect().top === t)"
                          " && c[4].getBoundingClientRect().top > t; })()")
                    .toBool());
    // The 640 x 480 picture: a capped thumbnail, and its real size and file size under it.
    EXPECT_EQ(inPreview("document.images[0].height + 'x' + document.images[0].width").toString(), "128x120");
    // The third td.mf cell holds the first picture's size line, whose parts are joined by
    // non-breaking spaces (U+00A0).
    const QString sizeLine = inPreview("document.querySelectorAll('td.mf')[2].textContent").toString();
    EXPECT_TRUE(sizeLine.startsWith(QString::fromUtf8("480\u00a0x\u00a0640\u00a0\u00a0"))) << sizeLine.toStdString();
    EXPECT_TRUE(sizeLine.endsWith(QString::fromUtf8("\u00a0kb"))) << sizeLine.toStdString();
    EXPECT_FALSE(sizeLine.contains(QString::fromUtf8("\u00a00\u00a0kb"))) << "same-site pictures have a known size";

    // Gives layout and painting time to settle before the screenshot is taken.
    test::pumpFor(800);
    const QString shot = test::screenshotPath("gallery-preview-window");
    ASSERT_TRUE(window->grab().save(shot));
    // The rounded corners, four times enlarged: the title bar's left end, a thumbnail box's top,
    // and the gallery box's bottom edge.
    window->previewView()->page()->runJavaScript("window.scrollTo(0, document.body.scrollHeight)");
    test::pumpFor(500);
    const QPixmap view = window->previewView()->grab();
    // Crops a 160 x 36 strip around the element's left edge and scales it four times, to 640 x
    // 144. The strip starts 4 px above the top, or 30 px above the bottom when bottom is set. For
    // a rect with left 10 and top 50, the crop starts at (6, 46).
    const auto cornerAt = [&](const QString& selector, bool bottom) {
        const QVariantList r = inPreview("(() => { const b = document.querySelector('" + selector +
                                         "').getBoundingClientRect(); return [b.left, b.top, b.bottom]; })()")
                                   .toList();
        const int y = bottom ? r.at(2).toInt() - 30 : r.at(1).toInt() - 4;
        return view.copy(r.at(0).toInt() - 4, y, 160, 36).scaled(640, 144);
    };
    // The three enlarged strips are stacked at y = 0, 144 and 288.
    QPixmap corners(640, 3 * 144);
    QPainter painter(&corners);
    painter.drawPixmap(0, 0, cornerAt("b.rtop.w", false));
    painter.drawPixmap(0, 144, cornerAt("b.rtop.tr", false));
    painter.drawPixmap(0, 288, cornerAt("b.rbottom.w", true));
    // The painter must end before the pixmap is saved.
    painter.end();
    ASSERT_TRUE(corners.save(test::screenshotPath("gallery-corners")));
}

TEST_F(GalleryGui, BothBuildersGiveTheSameTextForTheSamePage) {
    openTab();
    // First build: from the tab linked by openTab.
    ASSERT_TRUE(window->logic().CreateImagePreview());
    const std::string fromTab = state.PageHtml;

    // Second build: the window's hidden browser loads the same address, with the same waits as
    // openTab, including picture completeness.
    window->hiddenBrowser().Navigate(pageAddress());
    ASSERT_TRUE(test::pumpUntil([&] { return !window->hiddenBrowser().Busy(); }, 20000));
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            return runPageScript(window->hiddenBrowser().page(), "Array.from(document.images).every(i => i.complete)")
                .toBool();
        },
        20000));
    // Cleared so that the comparison below cannot pass on text left over from the first build.
    state.PageHtml.clear();
    ASSERT_TRUE(window->logic().CreateUrlImagePreview());
    EXPECT_EQ(state.PageHtml, fromTab);

    QFile log(programFolder.filePath(kGalleryLogName));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // After both builds, the log holds exactly one record, the tab's text followed by a newline.
    EXPECT_EQ(log.readAll().toStdString(), fromTab + "\n");
}

TEST_F(GalleryGui, APickInTheWebPageMenuShowsTheGallery) {
    openTab();
    // Unlinked, so only the menu pick below can set the current browser again.
    state.CurrentBrowser = nullptr;
    QMenu* pages = window->findChild<QMenu*>("webPageMenu");
    ASSERT_NE(pages, nullptr);
    // Emitting aboutToShow fills the menu the same way opening it would.
    emit pages->aboutToShow();
    // One open tab gives one entry, which is named by its address.
    ASSERT_EQ(pages->actions().size(), 1);
    EXPECT_TRUE(pages->actions().at(0)->text().endsWith("/page.html"));
    pages->actions().at(0)->trigger();
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_NE(state.CurrentBrowser, nullptr);
    EXPECT_TRUE(previewShowsGallery(12));
}

// The address gallery loads the whole address given; a page that does not load is named with the
// reason, and neither its error page's gallery nor a log record comes of it.
TEST_F(GalleryGui, TheAddressGalleryLoadsTheWholeAddressOrSaysWhyNot) {
    // The twelve-image page is copied to a temporary folder and opened through a file URL.
    QTemporaryDir pages;  // a local copy of the twelve-image page
    QFile::copy(TESSALY_TEST_DATA "/gallery/twelve-images.html", pages.filePath("page.html"));
    QDir().mkpath(pages.filePath("img"));
    for (int n = 1; n <= 12; ++n) {
        // Zero-padded names: for n = 3 the path becomes img/03.png.
        QFile picture(pages.filePath(QString("img/%1.png").arg(n, 2, 10, QChar('0'))));
        ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
        picture.write(test::fixturePicture(n));
    }
    // An HTTPS server whose page is expected to fail with a certificate reason.
    test::LoopbackHttpServer secure({}, test::LoopbackHttpServer::Scheme::Https);
    ASSERT_TRUE(secure.listening()) << "no TLS for the secure page (is openssl installed?)";
    test::serveGalleryFixture(secure);
    // Listening on port 0 takes a free port. The server closes when the block ends, so the port
    // then refuses connections.
    quint16 deadPort = 0;
    {
        QTcpServer s;
        s.listen(QHostAddress::LocalHost, 0);
        deadPort = s.serverPort();
    }
    const QString local = QUrl::fromLocalFile(pages.filePath("page.html")).toString();
    const struct {
        QString address;
        // An empty reason means the case expects a gallery; otherwise the reason must appear in
        // the message, ignoring case.
        const char* reason;  // empty: the gallery is built
    } cases[] = {
        {local, ""},
        {secure.origin() + "/page.html", "certificate"},
        {"http://127.0.0.1:" + QString::number(deadPort) + "/page.html", "connection refused"},
        {QUrl::fromLocalFile(pages.filePath("missing.html")).toString(), "file not found"},
    };
    const QString logPath = programFolder.filePath(kGalleryLogName);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        // Each case starts with no log, no prompts and no gallery text from the previous case.
        QFile::remove(logPath);
        prompts.shown.clear();
        state.PageHtml.clear();
        // In this launch mode, showAndLoad builds the gallery from PageUrl on its own.
        state.LaunchMode = "LinkImagePreview";
        state.PageUrl = c.address.toStdString();
        state.PageAddress = state.PageUrl.substr(state.PageUrl.rfind("//") + 2);
        // A new window per case, destroyed at the end of the iteration.
        PreviewWindow linkWindow(services());
        linkWindow.showAndLoad();
        if (!*c.reason) {
            EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
            EXPECT_NE(state.PageHtml.find("Showing 12 results."), std::string::npos);
            EXPECT_TRUE(QFile::exists(logPath));
            continue;
        }
        // A failure shows exactly one prompt, worded as "The page <address> could not be loaded
        // (<reason>), so the gallery was not built."
        ASSERT_EQ(prompts.shown.size(), 1u);
        const QString text = QString::fromStdString(prompts.shown[0].text);
        EXPECT_TRUE(text.startsWith("The page " + c.address + " could not be loaded (")) << text.toStdString();
        EXPECT_TRUE(text.contains(c.reason, Qt::CaseInsensitive)) << text.toStdString();
        EXPECT_TRUE(text.endsWith("), so the gallery was not built.")) << text.toStdString();
        EXPECT_EQ(state.PageHtml, "");
        EXPECT_FALSE(QFile::exists(logPath)) << "nothing is logged";
    }
}

}  // namespace
}  // namespace tessaly
