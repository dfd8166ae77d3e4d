/*
 * Runs the preview window's Pages menu end to end. A loopback HTTP server plays the maker's site,
 * and a SQLite album database sits in a temporary folder. SetUp makes the site answer every POST
 * with a fixed "Received" page, points TESSALY_SITE_ROOT and SiteBaseUrl at it, links a
 * QtAlbumWindowLauncher and the window to each other, and shows the window. TearDown destroys the
 * window before removing the variable. Tests pick menu entries by caption, then poll the server's
 * recorded POSTs or the preview page. A separate test renders the post form page with script off
 * to see its waiting picture.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "QtAlbumWindowLauncher.h"
#include "browser_host/MemoryBrowserHost.h"
#include "desktop/QtWaitPump.h"
#include "page_generators/PostFormPage.h"
#include "page_generators/SlideShowTemplate.h"
#include "sqlite/SqliteConnection.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"

// The Pages menu of the preview window end to end: the slideshow playing in the preview browser,
// and the video and album pages posted by the preview browser to the maker's site stood up on
// loopback.

namespace tessaly {
namespace {

// The title "Received" lets the album test recognise the site's answer from the view's title
// alone.
constexpr const char* kAnswer = "<html><head><title>Received</title></head><body><h1 id=answer>Received</h1></body></html>";

class PageGeneratorsGui : public ::testing::Test {
protected:
    test::LoopbackHttpServer site;
    QTemporaryDir folder;
    std::shared_ptr<SqliteConnection> db;
    SharedState state;
    MemoryBrowserHost host;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    QtWaitPump pump;
    test::RecordingShell shell;
    std::unique_ptr<QtAlbumWindowLauncher> launcher;
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        // Answers POSTs only; for any other request the handler returns false.
        site.setHandler([](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
            if (r.method != "POST") return false;
            reply.body = kAnswer;
            return true;
        });
        // Set before the window is made, so every page generator built from here sees the loopback
        // site.
        qputenv("TESSALY_SITE_ROOT", site.origin().toUtf8());
        db = SqliteConnection::openFile(folder.filePath("albums.db").toStdString());
        state.AlbumConnection = db;
        state.AppPath = TESSALY_RESOURCE_DIR;
        // Posts therefore arrive under the /Quillet path, as the path checks below expect.
        state.SiteBaseUrl = site.origin().toStdString() + "/Quillet";
        state.PageAddress = "host/page.html";
        // The launcher and the window need each other: the launcher is passed in the window's
        // services, and the window is given to it as owner once it exists.
        launcher = std::make_unique<QtAlbumWindowLauncher>(AlbumWindowServices{state, prompts, shell},
                                                           QString(TESSALY_RESOURCE_DIR));
        PreviewServices services{state, host, prompts, app, pump, shell};
        services.albumWindows = launcher.get();
        window = std::make_unique<PreviewWindow>(services);
        launcher->setOwner(window.get());
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void TearDown() override {
        // The window goes before the variable is removed; the remaining members are destroyed in
        // reverse order after TearDown.
        window.reset();
        qunsetenv("TESSALY_SITE_ROOT");
    }

    // Matches the full caption, '&' mnemonic included. FAIL() returns only from this helper, so
    // the calling test goes on and fails at its own checks.
    void choose(const QString& caption) {
        for (QAction* a : window->pagesMenu()->actions()) {
            if (a->text() == caption) {
                a->trigger();
                return;
            }
        }
        FAIL() << "no Pages menu item " << caption.toStdString();
    }
    QVariant js(const QString& script) { return runPageScript(window->previewView()->page(), script); }
    // POST requests only, in the order the site received them.
    QList<test::LoopbackHttpServer::Request> posts() const {
        QList<test::LoopbackHttpServer::Request> out;
        for (const auto& r : site.requests())
            if (r.method == "POST") out << r;
        return out;
    }
    // A form-encoded body's field, decoded.
    static QString field(const QByteArray& body, const QString& name) {
        QByteArray text = body;
        text.replace('+', "%20");
        return QUrlQuery(QString::fromUtf8(text)).queryItemValue(name, QUrl::FullyDecoded);
    }
};

TEST_F(PageGeneratorsGui, TheSlideshowPlaysInThePreviewBrowser) {
    // Three slides given as file URLs in the ImageList table.
    for (int i = 1; i <= 3; ++i)
        db->execute("INSERT INTO ImageList (Image_url) VALUES (?)",
                    {QUrl::fromLocalFile(QString(TESSALY_TEST_DATA "/slides/slide%1.png").arg(i)).toString().toStdString()});
    choose("&Slideshow");
    EXPECT_TRUE(prompts.shown.empty());
    // Waits until the show has moved on to the second slide and that slide has loaded. Any
    // std::exception from running the script counts as "not yet".
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            try {
                return js("document.images['stage'].src").toString().endsWith("/slide2.png") &&
                       js("document.images['stage'].complete").toBool();
            } catch (const std::exception&) {
                return false;
            }
        },
        15000));
    // All ten tool pictures of the slideshow page have loaded.
    EXPECT_EQ(js("Array.prototype.filter.call(document.images, function (i) { return i.src.indexOf('/Images/tool') > 0 "
                 "&& i.naturalWidth > 0; }).length")
                  .toInt(),
              10);
    // Stopping the show and the zoom keeps the screenshot steady.
    js("stopSS(), resetZoom()");
    test::pumpFor(500);
    window->grab().save(test::screenshotPath("slideshow"));
}

TEST_F(PageGeneratorsGui, TheAlbumPageIsPostedToTheSiteWithoutFreezingTheWindow) {
    // The description holds a space, '&' and '#', so the title in the post path must be
    // percent-encoded.
    db->execute("INSERT INTO FvCategory (ID, Description, Status, is_video, is_picture, Is_Content) "
                "VALUES (7, ?, 'E', false, true, false)",
                {std::string("Tom & Jerry #1")});
    // Addresses with a query '&', a space and quotes, to check that they reach the site unchanged.
    const char* pages[] = {"http://a.example/x?y=1&z=2", "b.example/say \"hi\"", "c.example/C.html"};
    // Ids 1 to 3, all in category 7 and in status 'E'.
    for (int i = 0; i < 3; ++i)
        db->execute("INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, Status, "
                    "Created_Date, Expiry_Date, Page_Type) VALUES (?, 'f', ?, 't', 7, 'E', '1/1/2026', Null, 'I')",
                    {std::int64_t(i + 1), std::string(pages[i])});

    // The selection window: the album is listed and chosen with its OK button.
    QString listed;
    // choose() opens the selection dialog modally. This timer fires inside the dialog's event
    // loop, records the current list entry and presses OK. A failing ASSERT returns only from the
    // lambda.
    QTimer::singleShot(400, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialog->grab().save(test::screenshotPath("album-page-selection"));
        auto* list = dialog->findChild<QListWidget*>("lstCategory");
        if (list && list->currentItem()) listed = list->currentItem()->text();
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    // While the page waits before it is written, the window goes on handling events.
    bool tickedWhileWaiting = false;
    // The timer firing at all shows that events were handled while choose() ran. It is set true
    // only if no POST had arrived by then.
    QTimer::singleShot(1200, [&] { tickedWhileWaiting = posts().isEmpty(); });

    choose("A&lbum Page...");
    EXPECT_EQ(listed, "Tom & Jerry #1");
    EXPECT_TRUE(tickedWhileWaiting);
    EXPECT_EQ(state.SelectedAlbumId, 7);

    ASSERT_TRUE(test::pumpUntil([&] { return !posts().isEmpty(); }, 15000));
    const auto post = posts().first();
    // The title is percent-encoded into the query: space %20, '&' %26, '#' %23.
    EXPECT_EQ(post.path, "/Quillet/ImagesPage.php?title=Tom%20%26%20Jerry%20%231");
    // The addresses are joined with commas in their insertion order.
    EXPECT_EQ(field(post.body, "websites"), "http://a.example/x?y=1&z=2,b.example/say \"hi\",c.example/C.html");
    EXPECT_FALSE(post.body.contains("webTitles"));
    ASSERT_TRUE(test::pumpUntil([&] { return window->previewView()->title() == "Received"; }, 15000));
    test::pumpFor(300);
    window->grab().save(test::screenshotPath("album-page-answer"));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(PageGeneratorsGui, TheVideoPageIsPostedFromThePreviewBrowser) {
    // Three embed elements on a memory page, two of them from the video site.
    auto page = host.addWindow("http://host/page.html");
    for (const char* src : {"http://www.youtube.com/v/abc123", "http://example.com/movie.swf",
                            "http://www.youtube.com/v/XYZ_9"}) {
        MemoryElement e;
        e.tag = "embed";
        e.src = src;
        page->document->elements.push_back(e);
    }
    state.CurrentBrowser = page;
    choose("&Video Page");
    ASSERT_TRUE(test::pumpUntil([&] { return !posts().isEmpty(); }, 15000));
    const auto post = posts().first();
    EXPECT_EQ(post.path, "/Quillet/VideosPage.php?title=");
    // Only the ids after /v/ are posted; the .swf address is left out.
    EXPECT_EQ(field(post.body, "websites"), "abc123,XYZ_9");
    EXPECT_TRUE(post.body.contains("webTitles="));
    // The field is present but empty.
    EXPECT_EQ(field(post.body, "webTitles"), "");
}

TEST_F(PageGeneratorsGui, TheVideoPageWithoutABrowserWindowShowsItsMessage) {
    // No current browser is set, so the entry only shows its message.
    choose("&Video Page");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Sorry,Youtube Preview cannot be created.");
    // Gives a late post time to arrive before the check that none came.
    test::pumpFor(500);
    EXPECT_TRUE(posts().isEmpty());
}

// What shows while the site answers: the waiting picture. Script is off here, so the form stays.
TEST(PostFormPageGui, ShowsTheWaitingPictureUntilTheSiteAnswers) {
    QWebEngineView view;
    view.resize(300, 120);
    // With script off, the form is never submitted, so the page stays on its waiting state.
    view.settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    WebEngineBrowser browser(view.page(), TESSALY_RESOURCE_DIR);
    view.show();
    browser.Document()->clear();
    // Nothing contacts the site address, since the form does not submit.
    browser.Document()->write(postFormPage("Holidays", "http://127.0.0.1:9/Quillet", kImagesPagePath,
                                           {{"websites", "a.example"}}, TESSALY_RESOURCE_DIR));
    browser.Document()->close();
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 15000));
    EXPECT_EQ(view.title(), "Holidays");
    test::pumpFor(500);
    const QImage shot = view.grab().toImage();
    shot.save(test::screenshotPath("post-form-waiting"));
    // The dark dot of the waiting picture is drawn near the top left corner of the page.
    bool dark = false;
    // Looks for any pixel darker than gray 120 in the 60 x 60 top-left square, stopping at the
    // first one found.
    for (int y = 0; y < 60 && !dark; ++y)
        for (int x = 0; x < 60 && !dark; ++x) dark = qGray(shot.pixel(x, y)) < 120;
    EXPECT_TRUE(dark) << "the waiting picture did not load";
}

}  // namespace
}  // namespace tessaly
