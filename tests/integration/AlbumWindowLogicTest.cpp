/*
 * Drives the album window's logic without widgets. A fake view counts refreshes and closes, a
 * recording shell keeps what it is asked to open, and the fixture's prompts record every message
 * and input box while handing back queued answers and inputs. TitledWindow stands in for a browser
 * window. Each test opens the logic through open(), which runs Form_Load first, then fires click
 * handlers in a user's order and checks captions, list entries, prompts and the FvCategory and
 * FvPages rows. Tests change the shared state between calls to present a new page, or a database
 * that is locked, read-only, deleted or moved.
 */
#include <gtest/gtest.h>

#include <functional>

#include "AlbumFixture.h"
#include "album_store/AlbumName.h"
#include "album_store/OpenOnUseConnection.h"
#include "album_store/AlbumWindowLogic.h"
#include "shared/Failure.h"

namespace tessaly {
namespace {

using test::fixedNow;

// Counts calls only; tests use closes to tell whether OK closed the window and refreshes to see
// that a load reached the view.
class FakeAlbumView : public AlbumWindowView {
public:
    int refreshes = 0;
    int closes = 0;
    void refresh() override { ++refreshes; }
    void closeView() override { ++closes; }
};

// A browser window whose title can be read, or whose reading fails as for a closed tab.
class TitledWindow : public BrowserWindow {
public:
    // With gone set, LocationName throws a Failure, as reading the title of a closed tab would;
    // every other member returns a fixed value and Document is null.
    explicit TitledWindow(std::string title, bool gone = false) : m_title(std::move(title)), m_gone(gone) {}
    std::string FullName() override { return "chromium"; }
    std::string LocationURL() override { return "http://host/page.html"; }
    std::string LocationName() override {
        if (m_gone) throw Failure("The browser window has closed.");
        return m_title;
    }
    std::shared_ptr<HtmlDocument> Document() override { return nullptr; }
    void ExecWB(int, int) override {}
    std::string savedPath() override { return {}; }

private:
    std::string m_title;
    bool m_gone;
};

class AlbumWindowLogicTest : public test::AlbumDbTest {
protected:
    test::RecordingShell shell;
    FakeAlbumView view;
    // A second store on the same state, used to add albums and pages directly so that setup does
    // not go through the window.
    std::unique_ptr<AlbumStore> store;

    void SetUp() override {
        AlbumDbTest::SetUp();
        state.PageUrl = "http://host/page.html";
        state.PageAddress = "host/page.html";
        store = std::make_unique<AlbumStore>(state, prompts, fixedNow);
    }

    // Runs Form_Load before returning, so the list, captions and options are already filled as in
    // a window that has just opened.
    std::unique_ptr<AlbumWindowLogic> open(AlbumWindowMode mode) {
        auto w = std::make_unique<AlbumWindowLogic>(mode, AlbumWindowServices{state, prompts, shell, fixedNow}, view);
        w->Form_Load();
        return w;
    }

    // InsertCategory writes the new id through its last argument. After a failed insert the
    // expectation fails and 0 is returned. Ids are given out as 1, 2, 3 in order, which the tests
    // below rely on.
    std::int16_t addAlbum(const std::string& name, AlbumType type = AlbumType::Pictures) {
        std::int16_t id = 0;
        EXPECT_TRUE(store->InsertCategory(name, type, id));
        return id;
    }

    // Display texts in list order, which after a load is name order and after an add may not be.
    std::vector<std::string> names(const AlbumWindowLogic& w) {
        std::vector<std::string> out;
        for (const auto& e : w.entries()) out.push_back(e.text);
        return out;
    }

    // Each row reads "album|page|address|title|type|expiry", with NULL spelled out.
    std::vector<std::string> pages() {
        return raw().rows("SELECT Category_ID, ID, Url_Description, File_Title, Page_Type, Expiry_Date FROM FvPages "
                          "ORDER BY Category_ID, ID");
    }
};

TEST_F(AlbumWindowLogicTest, TheAddWindowLoadsThePictureAlbumsAndThePage) {
    // Zoo gets id 1, Clips id 2 as a video album, and Art id 3.
    addAlbum("Zoo");
    addAlbum("Clips", AlbumType::YouTube);
    addAlbum("Art");
    auto w = open(AlbumWindowMode::Add);
    EXPECT_EQ(w->caption(), "Add Image to Album");
    EXPECT_EQ(w->okCaption(), "Add Picture");
    EXPECT_EQ(w->newCaption(), "New Album");
    EXPECT_EQ(w->deleteCaption(), "DEL Album");
    // The Add window lists only picture albums, sorted by name; Art comes first and carries its
    // id, 3.
    EXPECT_EQ(names(*w), (std::vector<std::string>{"Art", "Zoo"}));
    EXPECT_EQ(w->entries()[0].data, 3);
    EXPECT_EQ(w->listIndex(), 0);
    EXPECT_EQ(w->albumType(), AlbumType::Pictures);
    EXPECT_TRUE(w->optionEnabled(AlbumType::Pictures));
    EXPECT_FALSE(w->optionEnabled(AlbumType::Page));
    EXPECT_FALSE(w->optionEnabled(AlbumType::YouTube));
    EXPECT_FALSE(w->optionEnabled(AlbumType::Content));
    EXPECT_EQ(w->fileNameCaption(), "host/page.html");
    // Loading copies PageUrl into PageFileName, while the caption shows the shorter PageAddress.
    EXPECT_EQ(state.PageFileName, "http://host/page.html");
    EXPECT_FALSE(w->expiryChecked());
    EXPECT_FALSE(w->expiryPickerEnabled());
    EXPECT_TRUE(prompts.shown.empty());

    // Clicking the file name opens the full URL in the shell, not the shorter address.
    w->lblFileName_Click();
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"http://host/page.html"}));
}

// With the table gone, the load error is shown once with SQLite's own text and the window still
// opens and refreshes with an empty list.
TEST_F(AlbumWindowLogicTest, ALoadFailureIsReportedAndTheWindowOpensEmpty) {
    raw().exec("DROP TABLE FvCategory");
    auto w = open(AlbumWindowMode::Select);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "no such table: FvCategory");
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::None);
    EXPECT_TRUE(w->entries().empty());
    EXPECT_GT(view.refreshes, 0);
}

TEST_F(AlbumWindowLogicTest, TheSelectionWindowLeavesItsChoiceOrZero) {
    // Preset values show that OK on an empty list leaves the previous choice in place.
    state.SelectedAlbumId = 42;
    state.SelectedAlbumName = "before";
    {
        auto empty = open(AlbumWindowMode::Select);
        EXPECT_EQ(empty->listIndex(), -1);
        empty->cmdOK_Click();
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "Please first select picture album.");
        EXPECT_EQ(prompts.shown[0].title, "Select Pictures Album");
        EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Information);
        EXPECT_EQ(view.closes, 0);
        EXPECT_EQ(state.SelectedAlbumId, 42);
    }
    addAlbum("Beach");
    addAlbum("Alps");
    auto w = open(AlbumWindowMode::Select);
    EXPECT_EQ(w->okCaption(), "Select Picture");
    // Alps (id 2) sorts before Beach (id 1), so index 1 is Beach and its id, 1, becomes the
    // choice.
    w->lstCategory_Click(1);
    w->cmdOK_Click();
    EXPECT_EQ(state.SelectedAlbumId, 1);
    EXPECT_EQ(state.SelectedAlbumName, "Beach");
    EXPECT_EQ(view.closes, 1);

    // Cancel clears the choice to 0 and an empty name, even after a choice was made.
    w->cmdCancel_Click();
    EXPECT_EQ(state.SelectedAlbumId, 0);
    EXPECT_EQ(state.SelectedAlbumName, "");
    EXPECT_EQ(view.closes, 2);

    // An id that does not fit 16 bits cannot be chosen.
    raw().exec("INSERT INTO FvCategory (ID, Description, is_picture) VALUES (40000, 'Big', 1)");
    auto big = open(AlbumWindowMode::Select);
    big->lstCategory_Click(2);
    prompts.shown.clear();
    big->cmdOK_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"The album id 40000 is out of range: album ids go up to 32767."}));
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_EQ(view.closes, 2);
    EXPECT_EQ(state.SelectedAlbumId, 0);
}

TEST_F(AlbumWindowLogicTest, ANewAlbumIsCheckedInsertedAppendedAndSelected) {
    addAlbum("Trip");
    addAlbum("Zoo");
    auto w = open(AlbumWindowMode::Add);
    // Empty and blank names are dropped without a message. "  Trip " is compared after trimming
    // and clashes with Trip, but the message keeps the typed spacing. " Bay's " is stored
    // untrimmed, apostrophe included.
    struct Case {
        std::string typed;
        std::vector<std::string> messages;
        std::vector<std::string> list;
    } cases[] = {
        {"", {}, {"Trip", "Zoo"}},
        {"   ", {}, {"Trip", "Zoo"}},
        {"  Trip ", {"The Category   Trip  is already exist."}, {"Trip", "Zoo"}},
        {" Bay's ", {}, {"Trip", "Zoo", "Bay's"}},
    };
    for (const Case& c : cases) {
        prompts.shown.clear();
        prompts.inputs = {c.typed};
        w->cmdCategory_Click();
        ASSERT_EQ(prompts.shown.at(0).kind, "input");
        EXPECT_EQ(prompts.shown[0].text, "Enter the Category Name.");
        EXPECT_EQ(prompts.shown[0].title, "Add Image to Album");
        EXPECT_EQ(prompts.shown[0].defaultText, "");
        EXPECT_EQ(prompts.messages(), c.messages) << c.typed;
        if (!c.messages.empty()) {
            EXPECT_EQ(prompts.shown[1].icon, MsgIcon::Exclamation);
            EXPECT_EQ(prompts.shown[1].title, "Add Image to Album");
        }
        EXPECT_EQ(names(*w), c.list) << c.typed;
    }
    // A new album is appended and selected rather than sorted in; it takes id 3 and, in the Add
    // window, is marked as a picture album.
    EXPECT_EQ(w->listIndex(), 2);
    EXPECT_EQ(w->entries()[2].data, 3);
    EXPECT_EQ(raw().rows("SELECT Description, is_picture FROM FvCategory WHERE ID = 3").at(0), " Bay's |1");
    w->FillCategoryList();
    // A reload sorts again, and the leading space puts " Bay's " before the letters.
    EXPECT_EQ(names(*w), (std::vector<std::string>{" Bay's ", "Trip", "Zoo"})) << "a reload puts it in name order";

    // A name that cannot be checked creates nothing.
    raw().exec("ALTER TABLE FvCategory RENAME TO Elsewhere");
    prompts.shown.clear();
    prompts.inputs = {"Other"};
    w->cmdCategory_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"no such table: FvCategory"}));
    EXPECT_EQ(names(*w).size(), 3u);
}

TEST_F(AlbumWindowLogicTest, DeletingAnAlbumWithTheButtonAsksAndTakesItsPages) {
    const auto a = addAlbum("A");
    addAlbum("B");
    state.PageAddress = "host/x.html";
    // Album A gets one page so the test can see that the button's delete also removes pages.
    store->InsertPage(a, AlbumType::Pictures, false, {});
    auto w = open(AlbumWindowMode::Add);
    // Index -1 means no selection; the button then asks the user to select a category first and
    // deletes nothing.
    w->lstCategory_Click(-1);
    w->cmdDeleteCategory_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"Please first select category."}));
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Information);

    w->lstCategory_Click(0);
    prompts.shown.clear();
    // Answering No leaves both the list and the page untouched.
    prompts.answers = {MsgAnswer::No};
    w->cmdDeleteCategory_Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Are you sure to delete Category?");
    EXPECT_EQ(prompts.shown[0].buttons, MsgButtons::YesNo);
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(prompts.shown[0].title, "Add Image to Album");
    EXPECT_EQ(names(*w).size(), 2u);
    EXPECT_EQ(pages().size(), 1u);

    prompts.answers = {MsgAnswer::Yes};
    w->cmdDeleteCategory_Click();
    EXPECT_EQ(names(*w), (std::vector<std::string>{"B"}));
    // After a confirmed delete the album and its pages are gone and nothing is selected.
    EXPECT_EQ(w->listIndex(), -1);
    EXPECT_TRUE(pages().empty());
    EXPECT_EQ(raw().rows("SELECT Description FROM FvCategory"), (std::vector<std::string>{"B"}));

    // The context menu's Delete with nothing selected does nothing.
    w->mnueDeleteCat_Click();
    EXPECT_EQ(names(*w), (std::vector<std::string>{"B"}));

    // A failed delete keeps the entry.
    w->lstCategory_Click(0);
    // A second connection holding an exclusive transaction makes the delete fail as busy; the
    // message is the busy text with the "ERR! errDeletePageLink" prefix.
    auto locker = std::make_unique<test::RawDb>(path);
    locker->exec("BEGIN EXCLUSIVE");
    prompts.answers = {MsgAnswer::Yes};
    w->cmdDeleteCategory_Click();
    EXPECT_EQ(prompts.shown.back().text, "ERR! errDeletePageLink\r\n" + plainAlbumDatabaseFailure(path, SQLITE_BUSY, ""));
    EXPECT_EQ(names(*w), (std::vector<std::string>{"B"}));
}

TEST_F(AlbumWindowLogicTest, TheContextMenuDeleteLeavesThePagesAndSelectsTheFirst) {
    const auto a = addAlbum("A");
    addAlbum("B");
    addAlbum("C");
    state.PageAddress = "host/x.html";
    store->InsertPage(a, AlbumType::Pictures, false, {});
    // The Select window lists A, B and C with A selected on load, so the menu's Delete removes A
    // without asking.
    auto w = open(AlbumWindowMode::Select);
    w->mnueDeleteCat_Click();
    EXPECT_EQ(names(*w), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(w->listIndex(), 0);
    EXPECT_EQ(pages().size(), 1u) << "the pages stay";
    EXPECT_TRUE(prompts.shown.empty());

    // A failed delete is reported once and the entry stays, as the album does.
    auto locker = std::make_unique<test::RawDb>(path);
    locker->exec("BEGIN EXCLUSIVE");
    w->lstCategory_Click(1);
    w->mnueDeleteCat_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{plainAlbumDatabaseFailure(path, SQLITE_BUSY, "")}));
    EXPECT_EQ(names(*w), (std::vector<std::string>{"B", "C"}));
    locker.reset();
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory").at(0), "2");
}

TEST_F(AlbumWindowLogicTest, TheExpiryBoxSetsTheDateAWeekAheadAndEnablesThePicker) {
    auto w = open(AlbumWindowMode::Add);
    const auto weekAhead = fixedNow() + std::chrono::hours(24 * 7);
    // Ticking the box replaces the date picked one hour ahead with fixedNow plus 168 hours and
    // enables the picker.
    w->dtpExpiryDate_Change(fixedNow() + std::chrono::hours(1));
    w->chkExpireDate_Click(true);
    EXPECT_EQ(w->expiryDate(), weekAhead) << "a picked date is replaced";
    EXPECT_TRUE(w->expiryPickerEnabled());
    w->dtpExpiryDate_Change(fixedNow() + std::chrono::hours(30));
    // Unticking disables the picker, and the test expects the week-ahead date to remain even
    // though 30 hours was picked in between.
    w->chkExpireDate_Click(false);
    EXPECT_EQ(w->expiryDate(), weekAhead);
    EXPECT_FALSE(w->expiryPickerEnabled());
    EXPECT_FALSE(w->expiryChecked());
}

TEST_F(AlbumWindowLogicTest, FilingAPictureChecksForDuplicatesAndClosesTheWindow) {
    const auto a = addAlbum("A");
    const auto b = addAlbum("B");
    {
        auto w = open(AlbumWindowMode::Add);
        // OK with no selection is refused; after selecting A at index 0, OK files the page and
        // closes the window.
        w->lstCategory_Click(-1);
        w->cmdOK_Click();
        EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"Please first select category."}));
        EXPECT_EQ(prompts.shown[0].title, "Add Image to Album");
        w->lstCategory_Click(0);
        w->cmdOK_Click();
        EXPECT_EQ(view.closes, 1);
    }
    // A picture is filed as page 1 with the short address, no title, type "I" and no expiry;
    // Description holds the full URL and Status is "E".
    EXPECT_EQ(pages(), (std::vector<std::string>{"1|1|host/page.html||I|NULL"}));
    EXPECT_EQ(raw().rows("SELECT Description, Status FROM FvPages").at(0), "http://host/page.html|E");

    // The same address again: refused in the same album, filed as page 1 in the other.
    auto w = open(AlbumWindowMode::Add);
    // A left-over title shows that the refused duplicate clears PageFileTitle.
    state.PageFileTitle = "left over";
    prompts.shown.clear();
    w->cmdOK_Click();
    // The new window selects A again, which already holds this address, so OK is refused and the
    // window stays open.
    ASSERT_EQ(prompts.messages(), (std::vector<std::string>{"This URL is already exist. "}));
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(state.PageFileTitle, "");
    EXPECT_EQ(view.closes, 1);
    // The same address is allowed in B, as its page 1, with the expiry picked 30 days ahead.
    w->lstCategory_Click(1);
    w->chkExpireDate_Click(true);
    const auto picked = fixedNow() + std::chrono::hours(24 * 30);
    w->dtpExpiryDate_Change(picked);
    w->cmdOK_Click();
    EXPECT_EQ(view.closes, 2);
    EXPECT_EQ(pages().at(1), std::to_string(b) + "|1|host/page.html||I|" + AlbumStore::dateText(picked));
    (void)a;
}

TEST_F(AlbumWindowLogicTest, PageAndVideoAlbumsAskForATitle) {
    addAlbum("Web", AlbumType::Page);
    state.CurrentBrowser = std::make_shared<TitledWindow>("The page's title");
    auto w = open(AlbumWindowMode::Add);
    // The window opens with picture albums; switching the option lists page albums instead, here
    // only Web.
    w->opt_Click(AlbumType::Page);
    ASSERT_EQ(names(*w), (std::vector<std::string>{"Web"}));

    prompts.inputs = {""};
    w->cmdOK_Click();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].kind, "input");
    EXPECT_EQ(prompts.shown[0].text, "Enter the URL Description.");
    EXPECT_EQ(prompts.shown[0].title, "Add Image to Album");
    // The browser window's title is offered as the default answer.
    EXPECT_EQ(prompts.shown[0].defaultText, "The page's title");
    EXPECT_TRUE(pages().empty()) << "an empty answer files nothing";
    EXPECT_EQ(view.closes, 0);

    state.CurrentBrowser.reset();
    prompts.shown.clear();
    // Spaces alone are stored as the title unchanged, and a page album's Page_Type is the empty
    // string.
    prompts.inputs = {"  "};
    w->cmdOK_Click();
    EXPECT_EQ(prompts.shown.at(0).defaultText, "") << "no browser window: no default title";
    EXPECT_EQ(pages(), (std::vector<std::string>{"1|1|host/page.html|  ||NULL"}));
    EXPECT_EQ(view.closes, 1);
}

TEST_F(AlbumWindowLogicTest, ContentAlbumsFileTheSameAddressAgain) {
    addAlbum("Notes", AlbumType::Content);
    auto w = open(AlbumWindowMode::Add);
    w->opt_Click(AlbumType::Content);
    // A content album runs no duplicate check, so two OKs file the address as pages 1 and 2 of
    // type "C" without any prompt.
    w->cmdOK_Click();
    w->cmdOK_Click();
    EXPECT_EQ(pages(), (std::vector<std::string>{"1|1|host/page.html||C|NULL", "1|2|host/page.html||C|NULL"}));
    EXPECT_TRUE(prompts.shown.empty());
}

// A filing that fails on the database is told once, with the database's reason, for every album
// type; the window stays open, and once the cause is gone the next OK files the page.
TEST_F(AlbumWindowLogicTest, AFailedInsertIsToldOnceWithItsReason) {
    // Web is a video album and Pics a picture album; each failure is tried in both so the video
    // path's title prompt is covered as well.
    const auto web = addAlbum("Web", AlbumType::YouTube);
    addAlbum("Pics");
    std::unique_ptr<test::RawDb> locker;
    struct Failing {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> restore;
        std::string reason;
    } failures[] = {
        {"locked", [&] { locker = std::make_unique<test::RawDb>(path); ASSERT_EQ(locker->exec("BEGIN EXCLUSIVE"), ""); },
         [&] { locker.reset(); }, plainAlbumDatabaseFailure(path, SQLITE_BUSY, "")},
        {"read-only", [&] { reopenReadOnly(); },
         [&] {
             std::filesystem::permissions(path, std::filesystem::perms::owner_all);
             state.AlbumConnection = SqliteConnection::openFile(path, shortWait());
         },
         plainAlbumDatabaseFailure(path, SQLITE_READONLY, "")},
        {"refused by the database", [&] { raw().exec("CREATE TRIGGER refuse BEFORE INSERT ON FvPages BEGIN SELECT RAISE(ABORT, 'disk is full'); END"); },
         [&] { raw().exec("DROP TRIGGER refuse"); }, "disk is full"},
    };
    for (const Failing& f : failures) {
        SCOPED_TRACE(f.what);
        for (AlbumType type : {AlbumType::Pictures, AlbumType::YouTube}) {
            auto w = open(AlbumWindowMode::Add);
            if (type == AlbumType::YouTube) w->opt_Click(AlbumType::YouTube);
            f.arrange();
            prompts.shown.clear();
            prompts.inputs = {"a title"};
            w->cmdOK_Click();
            std::vector<std::string> kinds;
            for (const auto& s : prompts.shown) kinds.push_back(s.kind + ":" + s.text);
            std::vector<std::string> expected;
            // A program writing to the file does not stop the duplicate check (it reads through
            // the write-ahead log); the insert waits for the writers' lock and fails: one message.
            if (type == AlbumType::YouTube) expected.push_back("input:Enter the URL Description.");
            expected.push_back("message:" + f.reason);
            EXPECT_EQ(kinds, expected);
            for (const auto& shown : prompts.shown)
                if (shown.kind == "message") {
                    EXPECT_EQ(shown.title, "Varrow");
                }
            EXPECT_EQ(view.closes, 0);
            f.restore();
        }
    }
    EXPECT_TRUE(pages().empty());

    // With every cause removed, a video filing works: one close, the typed title stored, and
    // Page_Type "V".
    auto w = open(AlbumWindowMode::Add);
    w->opt_Click(AlbumType::YouTube);
    prompts.shown.clear();
    prompts.inputs = {"one"};
    w->cmdOK_Click();
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(raw().rows("SELECT File_Title, Page_Type FROM FvPages WHERE Category_ID = " + std::to_string(web)),
              (std::vector<std::string>{"one|V"}));
}

TEST_F(AlbumWindowLogicTest, ABrowserWindowThatHasGoneIsToldAndTheDuplicateCheckSkipped) {
    addAlbum("Pics");
    state.PageAddress = "host/page.html";
    // The page is already in album 1, so a duplicate check would refuse it.
    store->InsertPage(1, AlbumType::Pictures, false, {});
    state.CurrentBrowser = std::make_shared<TitledWindow>("", true);
    auto w = open(AlbumWindowMode::Add);
    // Reading the title fails, the user is told the name is invalid, and the page is still filed
    // and the window closed: two rows with the same address.
    w->cmdOK_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"Invalid file name.Please enter again."}));
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(pages().size(), 2u);
}

TEST_F(AlbumWindowLogicTest, AFailingDuplicateCheckIsReportedAndTheFilingGoesOn) {
    addAlbum("Pics");
    auto w = open(AlbumWindowMode::Add);
    raw().exec("DROP INDEX FvPages_Url");
    // After the rename the duplicate check's column is gone, so its error is shown; the insert
    // then fails on the same column, giving a second message.
    raw().exec("ALTER TABLE FvPages RENAME COLUMN Url_Description TO Address");
    w->cmdOK_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"no such column: URL_Description",
                                                            "table FvPages has no column named Url_Description"}));
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
}

TEST_F(AlbumWindowLogicTest, TheAddressTestsCountAMatchOnlyAfterTheFirstCharacter) {
    auto w = open(AlbumWindowMode::Add);
    struct Case {
        std::string address;
        bool youTube;
        bool image;
    } cases[] = {
        {"www.youtube.com/watch?v=1", true, false},
        {"youtube.com/watch", false, false},
        {"www.YouTube.com/watch", false, false},
        {"host/cat.jpg", false, true},
        {"host/a.gif?x", false, true},
        {"host/a.png", false, true},
        {".png", false, false},
        {"host/a.JPG", false, false},
    };
    for (const Case& c : cases) {
        state.PageAddress = c.address;
        EXPECT_EQ(w->IsYouTubeAddress(), c.youTube) << c.address;
        EXPECT_EQ(w->IsImageAddress(), c.image) << c.address;
    }
}

// A delete on a database that may only be read: the album stays listed, as it stays in the file,
// and each delete says so once, naming the file and what to do.
TEST_F(AlbumWindowLogicTest, AFailedDeleteLeavesTheListAsTheDatabaseIsWithOneMessage) {
    addAlbum("A");
    addAlbum("B");
    auto w = open(AlbumWindowMode::Add);
    // The connection becomes read-only after the window has loaded, so the list still shows both
    // albums.
    reopenReadOnly();
    const std::string reason = plainAlbumDatabaseFailure(path, SQLITE_READONLY, "");
    EXPECT_NE(reason.find(path), std::string::npos);
    EXPECT_NE(reason.find("can only be read"), std::string::npos);

    w->lstCategory_Click(1);
    prompts.shown.clear();
    // The menu's delete on a read-only file gives exactly one message and keeps both the entry and
    // the selection.
    w->mnueDeleteCat_Click();
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{reason}));
    EXPECT_EQ(names(*w), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(w->listIndex(), 1);

    prompts.shown.clear();
    prompts.answers = {MsgAnswer::Yes};
    w->cmdDeleteCategory_Click();
    // The button first shows its confirmation and then the read-only reason with the delete
    // prefix.
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{kConfirmDeleteCategory, "ERR! errDeletePageLink\r\n" + reason}));
    EXPECT_EQ(names(*w), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(raw().rows("SELECT Description FROM FvCategory ORDER BY Description"),
              (std::vector<std::string>{"A", "B"}));
}

// The file deleted, then moved away, while the window is open: the action says so once, naming
// the file; the list shows no album of the file that went; the next action opens the file again
// (put back) or makes a new one, and the list shows what it holds.
TEST_F(AlbumWindowLogicTest, ADatabaseFileDeletedOrMovedWhileOpenIsNamedAndTheNextActionOpensIt) {
    addAlbum("Old");
    // The connection opens the file through the given function when used, so a file removed while
    // the window is open can be opened, or made, again.
    auto albums = std::make_shared<OpenOnUseConnection>([this] { return SqliteConnection::openFile(path, shortWait()); });
    state.AlbumConnection = albums;
    auto w = open(AlbumWindowMode::Add);
    ASSERT_EQ(names(*w), (std::vector<std::string>{"Old"}));

    // Deleted: told once, the list emptied; the next action makes a new database.
    ASSERT_TRUE(std::filesystem::remove(path));
    prompts.shown.clear();
    prompts.inputs = {"First"};
    // The first action after removal reports the path as deleted or moved, empties the list and
    // leaves the connection closed.
    w->cmdCategory_Click();
    ASSERT_EQ(prompts.messages().size(), 1u);
    const std::string told = prompts.messages()[0];
    EXPECT_NE(told.find(path), std::string::npos) << told;
    EXPECT_NE(told.find("was deleted or moved"), std::string::npos) << told;
    EXPECT_TRUE(names(*w).empty());
    EXPECT_FALSE(albums->isOpen());
    prompts.shown.clear();
    prompts.inputs = {"First"};
    // The same action again opens a new file, so "First" is stored without any message.
    w->cmdCategory_Click();
    EXPECT_TRUE(prompts.messages().empty()) << prompts.messages().at(0);
    EXPECT_EQ(names(*w), (std::vector<std::string>{"First"}));
    EXPECT_EQ(raw().rows("SELECT Description FROM FvCategory"), (std::vector<std::string>{"First"}));

    // Moved away and put back: the next action opens it and lists its albums.
    const std::string aside = path + ".aside";
    std::filesystem::rename(path, aside);
    prompts.shown.clear();
    prompts.answers = {MsgAnswer::Yes};
    // Answering Yes, the confirmation is the first message and the deleted-or-moved notice the
    // second.
    w->cmdDeleteCategory_Click();
    ASSERT_EQ(prompts.messages().size(), 2u);
    EXPECT_NE(prompts.messages()[1].find("was deleted or moved"), std::string::npos) << prompts.messages()[1];
    EXPECT_TRUE(names(*w).empty());
    std::filesystem::rename(aside, path);
    prompts.shown.clear();
    prompts.inputs = {"Second"};
    // With the file back in place, the next add opens it, lists "First" and "Second", and selects
    // the new entry.
    w->cmdCategory_Click();
    EXPECT_TRUE(prompts.messages().empty());
    EXPECT_EQ(names(*w), (std::vector<std::string>{"First", "Second"}));
    EXPECT_EQ(w->entries().at(static_cast<std::size_t>(w->listIndex())).text, "Second");
}

// A database locked by another program while a page is filed: one message, naming the file,
// saying why in plain words and what to do; nothing is filed and the window stays open.
TEST_F(AlbumWindowLogicTest, ALockedDatabaseIsToldOnceWhenAPageIsFiled) {
    addAlbum("Pics");
    auto w = open(AlbumWindowMode::Add);
    // An exclusive transaction on another connection makes the insert fail as locked.
    test::RawDb locker(path);
    ASSERT_EQ(locker.exec("BEGIN EXCLUSIVE"), "");
    prompts.shown.clear();
    w->cmdOK_Click();
    ASSERT_EQ(prompts.messages().size(), 1u);
    const std::string told = prompts.messages()[0];
    EXPECT_NE(told.find(path), std::string::npos) << told;
    EXPECT_NE(told.find("in use by another program"), std::string::npos) << told;
    EXPECT_NE(told.find("try again"), std::string::npos) << told;
    // The message must be the store's plain wording, naming the file and saying to try again, not
    // SQLite's bare text.
    EXPECT_EQ(told.find("database is locked"), std::string::npos) << "not SQLite's bare text";
    EXPECT_EQ(view.closes, 0);
    locker.exec("ROLLBACK");
    EXPECT_TRUE(pages().empty());
}

// Album names: up to 1,000 characters (of any script) are taken; a longer one is refused with a
// message on entry and nothing is stored.
TEST_F(AlbumWindowLogicTest, AnAlbumNameOfMoreThanAThousandCharactersIsRefused) {
    auto w = open(AlbumWindowMode::Add);
    std::string accented;
    // 1000 two-byte characters make 2000 bytes but 1000 characters, so the limit counts
    // characters, not bytes.
    for (int i = 0; i < 1000; ++i) accented += "\xC3\xA9";  // é, two bytes each
    struct Case {
        std::string name;
        bool taken;
    } cases[] = {{std::string(1000, 'a'), true}, {accented, true}, {std::string(1001, 'b'), false},
                 {accented + "x", false}, {std::string(1 << 20, 'c'), false}};
    for (const Case& c : cases) {
        // Traces the byte size rather than the name, for example 2000 for the accented case, since
        // some names are very long.
        SCOPED_TRACE(c.name.size());
        prompts.shown.clear();
        prompts.inputs = {c.name};
        const auto before = names(*w).size();
        w->cmdCategory_Click();
        if (c.taken) {
            EXPECT_TRUE(prompts.messages().empty());
            EXPECT_EQ(names(*w).size(), before + 1);
        } else {
            EXPECT_EQ(prompts.messages(), (std::vector<std::string>{kAlbumNameTooLong}));
            EXPECT_EQ(names(*w).size(), before);
        }
    }
    // Only the two 1000-character names were stored.
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory").at(0), "2");
}

}  // namespace
}  // namespace tessaly
