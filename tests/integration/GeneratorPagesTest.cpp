/*
 * Drives frmPreviewImages against a temporary SQLite album file, a memory browser host and
 * recording doubles, and checks the slideshow, album and gallery pages it builds. Each test gets a
 * fresh fixture. SetUp opens the database file, fills SharedState, and wires the pump and the
 * launcher before it builds the window, so every page the window writes lands in the preview
 * browser's memory document. A test adds rows through the fixture's insert helpers and calls the
 * window's Build or Show methods. It then compares state.PageHtml with an expected file or
 * searches it for fragments, and uses the preview document's write counter to tell whether and
 * when the page was shown.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "browser_host/MemoryBrowserHost.h"
#include "browser_host/SnapshotCollection.h"
#include "page_generators/SlideShowPage.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/Failure.h"
#include "sqlite/SqliteConnection.h"
#include "support/ExpectedFile.h"
#include "support/TestDoubles.h"

// The slideshow and album pages built from a real album database file, compared whole with the
// expected pages, and written into an in-memory preview browser.

namespace tessaly {
namespace {

// Stands in for the album selection window: "closing" it leaves a choice in the shared state.
class ChoosingLauncher : public AlbumWindowLauncher {
public:
    explicit ChoosingLauncher(SharedState& state) : m_state(state) {}
    // Album id and name copied into the shared state at each modal show; a test sets them before
    // each call.
    std::int16_t id = 0;
    std::string name;
    // Counts modal shows, so a test can check that one selection window was opened per album page.
    int shown = 0;
    void showSelectWindowModal() override {
        ++shown;
        // The choice reaches the window only through SharedState, not through a return value, just
        // as a dialog would leave it.
        m_state.SelectedAlbumId = id;
        m_state.SelectedAlbumName = name;
    }
    void showAddWindow() override {}

private:
    SharedState& m_state;
};

// A pump that notes whether the preview browser already held the page while the program waited.
class WatchingPump : public test::InstantPump {
public:
    // Must be set before any sleep, since sleepAndPump dereferences it; SetUp points it at the
    // fixture's preview browser.
    MemoryEmbeddedBrowser* preview = nullptr;
    // Stays -1 until the first sleep, so a test can tell a missing wait from a wait that happened
    // before any write.
    int writesSeenWhileWaiting = -1;
    void sleepAndPump(std::chrono::milliseconds d) override {
        // Sampled before delegating, so it records the write count at the moment the wait starts.
        writesSeenWhileWaiting = preview->document->writes;
        InstantPump::sleepAndPump(d);
    }
};

// A tab whose image collection is read in one go, as the real browser hosts read it, and whose
// page gains an image with every read: a second read would show in the count, the cells or the
// image list.
class GrowingTab : public BrowserWindow, public HtmlDocument, public std::enable_shared_from_this<GrowingTab> {
public:
    // Each snapshot taken bumps this, and the page then holds reads + 2 images.
    int reads = 0;
    std::string FullName() override { return MemoryBrowserWindow::kBrowserPath; }
    std::string LocationURL() override { return "http://h/growing.html"; }
    std::string LocationName() override { return "growing"; }
    std::shared_ptr<HtmlDocument> Document() override { return shared_from_this(); }
    void ExecWB(int, int) override {}
    std::string savedPath() override { return {}; }
    std::shared_ptr<ElementCollection> images() override {
        // The lambda captures the tab by raw pointer, so the tab must outlive every collection it
        // hands out.
        return std::make_shared<SnapshotCollection>([this] {
            ++reads;
            std::vector<ElementValues> values;
            // The first read yields 0.png to 2.png and the second 0.png to 3.png, so anything
            // built from a second read would contain 3.png.
            for (int i = 0; i < reads + 2; ++i)
                values.push_back({"http://h/" + std::to_string(i) + ".png", "2048", 10, 10});
            return values;
        });
    }
    // Both all() and tag lookups go through images(), so any way into the page counts as a read.
    std::shared_ptr<ElementCollection> all() override { return images(); }
    std::shared_ptr<ElementCollection> getElementsByTagName(const std::string&) override { return images(); }
    void clear() override {}
    void write(const std::string&) override {}
    void close() override {}
};

class GeneratorPages : public ::testing::Test {
protected:
    // Holds albums.db for one test; the folder and file are removed when the fixture is destroyed.
    QTemporaryDir folder;
    std::shared_ptr<SqliteConnection> db;
    SharedState state;
    MemoryBrowserHost host;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    WatchingPump pump;
    test::RecordingShell shell;
    // Handed to the window in the order preview, hidden, ad; only preview's document is checked
    // here.
    MemoryEmbeddedBrowser preview, hidden, ad;
    test::FakePreviewView view;
    // Members are initialised in declaration order, and state comes earlier, so the reference this
    // keeps is already valid.
    ChoosingLauncher launcher{state};
    // Declared last so it is destroyed first, before the doubles and browsers it was built with.
    std::unique_ptr<frmPreviewImages> window;

    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs without a database folder.
        ASSERT_TRUE(folder.isValid());
        // No table is created here; the inserts below rely on ImageList and FvPages being present
        // in the opened file.
        db = SqliteConnection::openFile(folder.filePath("albums.db").toStdString());
        state.AlbumConnection = db;
        state.AppPath = "/opt/tessaly";
        state.SiteBaseUrl = "http://127.0.0.1:9/Quillet";
        pump.preview = &preview;
        PreviewServices services{state, host, prompts, app, pump, shell};
        services.albumWindows = &launcher;
        // The window takes its services and browsers at construction, so everything above must
        // already be in place.
        window = std::make_unique<frmPreviewImages>(services, PreviewBrowsers{preview, hidden, ad}, view);
        // The fake view gets the window pointer only after construction.
        view.window = window.get();
    }

    // Takes a db::Value so a test can insert a Null address as well as text.
    void addImage(const db::Value& address) { db->execute("INSERT INTO ImageList (Image_url) VALUES (?)", {address}); }
    void addPage(std::int64_t album, std::int64_t id, const db::Value& address) {
        // Every page row gets the same description, title, status 'E', date and type 'I'; only ID,
        // address and Category_ID (the album) vary.
        db->execute("INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, Status, "
                    "Created_Date, Expiry_Date, Page_Type) VALUES (?, 'file', ?, 'title', ?, 'E', '1/1/2026', Null, 'I')",
                    {id, address, album});
    }
};

TEST_F(GeneratorPages, SlideshowPagesFromTheImageList) {
    struct Case {
        const char* name;
        std::vector<db::Value> rows;
        const char* expectedFile;
    } cases[] = {
        {"one row", {std::string("http://pics.example/one.jpg")}, "generators/slideshow-1.html"},
        {"two rows", {std::string("http://pics.example/one.jpg"), std::string("http://pics.example/two.jpg")},
         "generators/slideshow-2.html"},
        {"nine rows: the captions start again at the ninth", {}, "generators/slideshow-9.html"},
        {"a Null address",
         {std::string("http://pics.example/one.jpg"), db::Value{}, std::string("http://pics.example/three.jpg")},
         "generators/slideshow-null.html"},
    };
    // Fills the nine-row case with 1.jpg to 9.jpg.
    for (int i = 1; i <= 9; ++i) cases[2].rows.push_back("http://pics.example/" + std::to_string(i) + ".jpg");

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The table is emptied for each case, so rows from one case never reach the next.
        db->execute("DELETE FROM ImageList");
        for (const auto& row : c.rows) addImage(row);
        // The preview document persists across cases, so writes are counted from the start of each
        // case; each build must add exactly one.
        const int writesBefore = preview.document->writes;
        ASSERT_TRUE(window->BuildSlideShow());
        test::expectSameAsFile(state.PageHtml, c.expectedFile);
        EXPECT_EQ(preview.document->shownText, state.PageHtml);
        EXPECT_EQ(preview.document->writes, writesBefore + 1);
        // In every case the recordset has been released once the build returns.
        EXPECT_EQ(state.AlbumRecordset, nullptr);
        EXPECT_TRUE(prompts.shown.empty());
    }
}

TEST_F(GeneratorPages, AnEmptyImageListOnlyShowsTheMessage) {
    state.PageHtml = "before";
    preview.document->shownText = "the advertisement";
    // ShowSlideShow on the empty list prompts too, which is why two prompts are expected; only the
    // first is inspected.
    window->ShowSlideShow();
    EXPECT_FALSE(window->BuildSlideShow());
    ASSERT_EQ(prompts.shown.size(), 2u);
    EXPECT_EQ(prompts.shown[0].text, kNoSlideShowImages);
    EXPECT_TRUE(std::string(kNoSlideShowImages).starts_with("No Images are found. ")) << "the message text leads";
    EXPECT_EQ(prompts.shown[0].title, "Tessaly");
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Exclamation);
    // Neither the earlier page text nor the advertisement is touched, and the preview sees no
    // write at all.
    EXPECT_EQ(state.PageHtml, "before");
    EXPECT_EQ(preview.document->shownText, "the advertisement");
    EXPECT_EQ(preview.document->writes, 0);
}

TEST_F(GeneratorPages, AlbumPagesPostTheAlbumsAddresses) {
    addPage(3, 1, std::string("http://a.example/A.html"));
    addPage(3, 2, std::string("b.example/B.html"));
    addPage(3, 3, std::string("c.example/C.html"));
    addPage(4, 1, db::Value{});  // a first Null adds nothing
    addPage(4, 2, std::string("A"));
    addPage(4, 3, std::string(""));  // a later empty one adds an empty item
    addPage(4, 4, std::string("C"));
    // Filed under album 0, the same id the cancelled case passes.
    addPage(0, 1, std::string("filed under no album"));

    struct Case {
        const char* name;
        std::int16_t id;
        std::string albumName;
        const char* expectedFile;
    } cases[] = {
        {"an album without pages", 2, "Empty", "generators/album-empty.html"},
        {"three pages, blanks in the name go in unencoded", 3, "My Pictures", "generators/album-abc.html"},
        {"A,,C", 4, "Letters", "generators/album-a-c.html"},
        {"the selection window cancelled: album 0, no name", 0, "", "generators/album-cancel.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.id = c.id;
        launcher.name = c.albumName;
        // The pump's total accumulates, so it is reset per case; each album page must sleep
        // exactly 1500 ms in all.
        pump.sleptMs = 0;
        const int writesBefore = preview.document->writes;
        window->ShowAlbumPage();
        test::expectSameAsFile(state.PageHtml, c.expectedFile);
        EXPECT_EQ(pump.sleptMs, 1500) << "the wait goes through the pump";
        // The count seen during the wait equals the count before the call, so the page was not yet
        // written when the sleep began.
        EXPECT_EQ(pump.writesSeenWhileWaiting, writesBefore) << "the page is written after the wait";
        EXPECT_EQ(preview.document->shownText, state.PageHtml);
        EXPECT_EQ(state.AlbumRecordset, nullptr);
    }
    // One selection window per case, four cases.
    EXPECT_EQ(launcher.shown, 4);
}

TEST_F(GeneratorPages, AGalleryBecomesTheSlideshowsImageList) {
    // A left-over row that the gallery's images must replace.
    addImage(std::string("http://old/left-over.png"));
    auto tab = host.addWindow("http://h/page.html");
    // a.png appears twice and b's.png carries a quote; both keep their place and spelling in the
    // slide list.
    for (const char* src : {"http://h/a.png", "http://h/b's.png", "http://h/a.png"})
        tab->document->elements.push_back({"img", src, "1024", 10, 10});
    state.CurrentBrowser = tab;
    ASSERT_TRUE(window->CreateImagePreview());
    ASSERT_TRUE(window->BuildSlideShow());
    EXPECT_NE(state.PageHtml.find("SLIDES[0]  =[\"http://h/a.png\" , \"Office\"];"), std::string::npos);
    EXPECT_NE(state.PageHtml.find("SLIDES[1]  =[\"http://h/b's.png\" , \"Front left\"];"), std::string::npos);
    EXPECT_NE(state.PageHtml.find("SLIDES[2]  =[\"http://h/a.png\" , \"Back left\"];"), std::string::npos);
    EXPECT_EQ(state.PageHtml.find("left-over"), std::string::npos);

    // A page without images keeps the list of the last gallery.
    tab->document->elements.clear();
    // An empty page makes CreateImagePreview fail without clearing the image list, so the next
    // slideshow still uses b's.png.
    EXPECT_FALSE(window->CreateImagePreview());
    ASSERT_TRUE(window->BuildSlideShow());
    EXPECT_NE(state.PageHtml.find("http://h/b's.png"), std::string::npos);
}

TEST_F(GeneratorPages, AGalleryReadsThePageOnceAndCollectionsStayLiveElsewhere) {
    auto tab = std::make_shared<GrowingTab>();
    state.CurrentBrowser = tab;
    ASSERT_TRUE(window->CreateImagePreview());
    EXPECT_EQ(tab->reads, 1) << "count, cells and image list from one read of the page";
    EXPECT_NE(state.PageHtml.find("Showing 3 results."), std::string::npos);
    EXPECT_NE(state.PageHtml.find("http://h/2.png"), std::string::npos);
    // After one read the page holds images 0 to 2; 3.png would appear only after a second read.
    EXPECT_EQ(state.PageHtml.find("http://h/3.png"), std::string::npos);
    ASSERT_TRUE(window->BuildSlideShow());
    EXPECT_NE(state.PageHtml.find("SLIDES[2]"), std::string::npos);
    EXPECT_EQ(state.PageHtml.find("SLIDES[3]"), std::string::npos) << "the image list is the gallery's images";

    // Outside a gallery a collection is live: every length() reads the page as it is then.
    auto images = tab->images();
    const int before = tab->reads;
    EXPECT_EQ(images->length(), before + 3);
    EXPECT_EQ(images->length(), before + 4);
    EXPECT_EQ(tab->reads, before + 2);
}

TEST_F(GeneratorPages, ADatabaseFailureReachesTheCaller) {
    // Dropping the table makes the slideshow query fail, and the Failure must propagate out of
    // BuildSlideShow.
    db->execute("DROP TABLE ImageList");
    EXPECT_THROW(window->BuildSlideShow(), Failure);
    // With no connection at all, the album page throws Failure as well.
    state.AlbumConnection.reset();
    EXPECT_THROW(window->BuildAlbumPage(1, "x"), Failure);
    // Neither failure writes anything to the preview.
    EXPECT_EQ(preview.document->writes, 0);
}

}  // namespace
}  // namespace tessaly
