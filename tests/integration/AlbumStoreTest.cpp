#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <fstream>

#include "AlbumFixture.h"
#include "album_store/OpenOnUseConnection.h"
#include "shared/DbError.h"

namespace tessaly {
namespace {

using test::AlbumDbTest;
using test::fixedNow;

class AlbumStoreTest : public AlbumDbTest {
protected:
    std::unique_ptr<AlbumStore> store;

    void SetUp() override {
        AlbumDbTest::SetUp();
        store = std::make_unique<AlbumStore>(state, prompts, fixedNow);
    }

    std::int16_t addAlbum(const std::string& name, AlbumType type) {
        std::int16_t id = 0;
        EXPECT_TRUE(store->InsertCategory(name, type, id));
        return id;
    }

    bool filePage(std::int32_t album, const std::string& address, AlbumType type = AlbumType::Pictures) {
        state.PageAddress = address;
        state.PageFileName = "http://" + address;
        return store->InsertPage(album, type, false, {});
    }
};

TEST_F(AlbumStoreTest, OpeningCreatesTheFileAndTablesAndKeepsThemOnReopening) {
    EXPECT_EQ(raw().rows("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"),
              (std::vector<std::string>{"FvCategory", "FvPages", "ImageList"}));
    addAlbum("Kept", AlbumType::Pictures);
    state.AlbumConnection = SqliteConnection::openFile(path);
    EXPECT_EQ(store->albumList(std::nullopt).at(0).Description, "Kept");

    // A folder that cannot be made: the failure names the file.
    const std::string blocked = dir.filePath("data/albums.db/inside.db").toStdString();
    try {
        SqliteConnection::openFile(blocked);
        FAIL() << "opened " << blocked;
    } catch (const db::DbError& e) {
        EXPECT_NE(e.description().find("The album database " + blocked + " could not be opened: "), std::string::npos)
            << e.description();
    }
}

TEST_F(AlbumStoreTest, ThePlaceComesFromTheOptionThenTheEnvironmentThenTheDataFolder) {
    qputenv("TESSALY_ALBUM_DB", "/tmp/from-env.db");
    EXPECT_EQ(albumDatabasePath("/tmp/from-option.db"), "/tmp/from-option.db");
    EXPECT_EQ(albumDatabasePath(""), "/tmp/from-env.db");
    qunsetenv("TESSALY_ALBUM_DB");
    const QString app = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Tessaly");
    const std::string fallback = albumDatabasePath("");
    QCoreApplication::setApplicationName(app);
    EXPECT_TRUE(fallback.ends_with("/Tessaly/albums.db")) << fallback;
}

TEST_F(AlbumStoreTest, IdsStartAtOneAndRepeatAcrossAlbums) {
    EXPECT_EQ(store->NextCategoryId(), 1);
    const auto first = addAlbum("First", AlbumType::Pictures);
    const auto second = addAlbum("Second", AlbumType::Pictures);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(store->NextPageId(first), 1);
    EXPECT_TRUE(filePage(first, "a/1.html"));
    EXPECT_TRUE(filePage(second, "b/1.html"));
    EXPECT_TRUE(filePage(first, "a/2.html"));
    EXPECT_EQ(raw().rows("SELECT Category_ID, ID FROM FvPages ORDER BY Category_ID, ID"),
              (std::vector<std::string>{"1|1", "1|2", "2|1"}));
    EXPECT_FALSE(state.AlbumRecordset) << "the id lookups release the recordset";

    EXPECT_EQ(prompts.shown.size(), 0u);
}

// Whatever ids the tables hold, the next id is computed without overflow; the largest id given
// out is 32767, after which a free id below it is taken; when none is left the person is told.
TEST_F(AlbumStoreTest, IdsAtTheEdgesGiveAFreeIdOrAMessage) {
    const auto albums = [](const std::string& values) { return "INSERT INTO FvCategory (ID, Description) " + values; };
    const auto pages = [](const std::string& values) { return "INSERT INTO FvPages (ID, Category_ID) " + values; };
    const std::string upTo32767 = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) ";
    struct Case {
        const char* what;
        std::string albums;  // statement filling FvCategory
        std::string pages;   // statement filling FvPages in album 1
        int nextAlbum;       // 0: none left
        int nextPage;
    } cases[] = {
        {"empty", "", "", 1, 1},
        {"next after the largest", albums("VALUES (1, 'a'), (7, 'b')"), pages("VALUES (1, 1), (7, 1)"), 8, 8},
        {"largest is -1", albums("VALUES (-1, 'a')"), pages("VALUES (-1, 1)"), 1, 1},
        {"smallest 64-bit only", albums("VALUES (-9223372036854775808, 'a')"),
         pages("VALUES (-9223372036854775808, 1)"), 1, 1},
        {"32766 gives the last one", albums("VALUES (1, 'a'), (32766, 'b')"), pages("VALUES (1, 1), (32766, 1)"),
         32767, 32767},
        {"largest 64-bit: the first free id", albums("VALUES (1, 'a'), (2, 'b'), (9223372036854775807, 'c')"),
         pages("VALUES (1, 1), (2, 1), (9223372036854775807, 1)"), 3, 3},
        {"at the limit with 1 free", albums("VALUES (32767, 'a')"), pages("VALUES (32767, 1)"), 1, 1},
        {"text id in a page", albums("VALUES (1, 'a')"), pages("VALUES (1, 1), ('x', 1)"), 2, 2},
        {"every id taken", upTo32767 + albums("SELECT i, 'a' || i FROM n"), upTo32767 + pages("SELECT i, 1 FROM n"),
         0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        raw().exec("DELETE FROM FvCategory; DELETE FROM FvPages");
        for (const std::string& fill : {c.albums, c.pages})
            if (!fill.empty()) {
                ASSERT_EQ(raw().exec(fill), "");
            }
        prompts.shown.clear();
        EXPECT_EQ(store->NextCategoryId(), c.nextAlbum);
        std::int16_t id = -1;
        EXPECT_EQ(store->InsertCategory("New", AlbumType::Pictures, id), c.nextAlbum != 0);
        if (c.nextAlbum) {
            EXPECT_EQ(id, c.nextAlbum);
            EXPECT_TRUE(prompts.shown.empty());
        } else {
            EXPECT_EQ(prompts.messages(), std::vector<std::string>(2, kNoAlbumIdLeft));
            EXPECT_EQ(prompts.shown.at(0).title, "Varrow");
        }
        std::string reason;
        state.PageAddress = "host/new.html";
        EXPECT_EQ(store->InsertPage(1, AlbumType::Pictures, false, {}, &reason), c.nextPage != 0);
        if (c.nextPage)
            EXPECT_EQ(raw().rows("SELECT ID FROM FvPages WHERE Url_Description = 'host/new.html'"),
                      (std::vector<std::string>{std::to_string(c.nextPage)}));
        else
            EXPECT_EQ(reason, kNoPageIdLeft);
        EXPECT_FALSE(state.AlbumRecordset);
    }
    // An album id that does not fit 16 bits cannot take pages, and says why.
    std::string reason;
    EXPECT_FALSE(store->InsertPage(40000, AlbumType::Pictures, false, {}, &reason));
    EXPECT_EQ(reason, "The album id 40000 is out of range: album ids go up to 32767.");
}

// An album whose id does not fit the list's 32 bits is left out and named; the others show.
TEST_F(AlbumStoreTest, AlbumsWithIdsOutOfRangeAreNamedAndTheOthersListed) {
    raw().exec("INSERT INTO FvCategory (ID, Description, is_picture) VALUES (1, 'Near', 1), (4294967296, 'Far', 1), "
               "(-9223372036854775808, 'Low', 1), (2147483647, 'Edge', 1)");
    std::vector<std::string> listed;
    for (const AlbumRow& row : store->albumList(AlbumType::Pictures))
        listed.push_back(row.Description + "=" + std::to_string(row.id));
    EXPECT_EQ(listed, (std::vector<std::string>{"Edge=2147483647", "Near=1"}));
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{std::string(kAlbumsLeftOut) + "\nFar (id 4294967296)\nLow (id -9223372036854775808)"}));
    EXPECT_EQ(prompts.shown.at(0).icon, MsgIcon::Exclamation);
}

TEST_F(AlbumStoreTest, TheListQueryTakesTheAlbumsOfOneTypeInNameOrder) {
    addAlbum("Web b", AlbumType::Page);
    addAlbum("Video", AlbumType::YouTube);
    addAlbum("Pics z", AlbumType::Pictures);
    addAlbum("Pics a", AlbumType::Pictures);
    addAlbum("Text", AlbumType::Content);
    addAlbum("Web a", AlbumType::Page);
    struct Case {
        std::optional<AlbumType> type;
        std::string statement;
        std::vector<std::string> names;
    } cases[] = {
        {AlbumType::Page,
         "SELECT * FROM FvCategory WHERE Is_Video=false AND Is_Picture=false AND Is_Content=false Order By Description",
         {"Web a", "Web b"}},
        {AlbumType::YouTube, "SELECT * FROM FvCategory WHERE Is_Video=true Order By Description", {"Video"}},
        {AlbumType::Pictures, "SELECT * FROM FvCategory WHERE Is_Picture=true Order By Description", {"Pics a", "Pics z"}},
        {AlbumType::Content, "SELECT * FROM FvCategory WHERE Is_Content=true Order By Description", {"Text"}},
        {std::nullopt, "SELECT * FROM FvCategory ", {"Web b", "Video", "Pics z", "Pics a", "Text", "Web a"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AlbumStore::albumListStatement(c.type), c.statement);
        std::vector<std::string> names;
        for (const AlbumRow& row : store->albumList(c.type)) names.push_back(row.Description);
        EXPECT_EQ(names, c.names) << c.statement;
        EXPECT_FALSE(state.AlbumRecordset);
    }
    EXPECT_EQ(raw().rows("SELECT is_video, is_picture, Is_Content, Status FROM FvCategory WHERE ID = 2").at(0),
              "1|0|0|E");
    raw().exec("INSERT INTO FvCategory (ID, Description, is_picture) VALUES (9, NULL, 1)");
    const auto rows = store->albumList(AlbumType::Pictures);
    EXPECT_EQ(rows.at(0).Description, "") << "a Null name reads as empty text";
    EXPECT_EQ(rows.at(0).id, 9);
}

TEST_F(AlbumStoreTest, NamesAreStoredAsTypedAndComparedTrimmed) {
    addAlbum("  Sea  ", AlbumType::Pictures);
    addAlbum("Trip", AlbumType::Pictures);
    EXPECT_EQ(raw().rows("SELECT '[' || Description || ']' FROM FvCategory ORDER BY ID"),
              (std::vector<std::string>{"[  Sea  ]", "[Trip]"}));
    EXPECT_TRUE(store->CategoryExists("  Trip "));
    EXPECT_FALSE(store->CategoryExists("trip")) << "names compare exactly";
    EXPECT_FALSE(store->CategoryExists("Sea")) << "the stored blanks stay part of the name";
    EXPECT_TRUE(state.AlbumRecordset) << "an existence check leaves its recordset open";
}

TEST_F(AlbumStoreTest, ApostrophesQuotesAndStatementTextAreStoredExactly) {
    const std::string name = "O'Brien's \"best\" -- ' OR '1'='1";
    const std::string address = "host/it's.html?q=\"x\"&a='1');DROP TABLE FvPages;--";
    const auto album = addAlbum(name, AlbumType::Pictures);
    EXPECT_TRUE(store->CategoryExists(name));
    state.PageAddress = address;
    state.PageFileName = "http://" + address;
    state.PageFileTitle = "It's a \"title\"";
    ASSERT_TRUE(store->InsertPage(album, AlbumType::Page, false, {}));
    EXPECT_TRUE(store->PageExistsByUrl(album));
    EXPECT_TRUE(store->PageExistsByDescription(album));
    EXPECT_FALSE(store->PageExistsByUrl(album + 1));
    EXPECT_EQ(raw().rows("SELECT Description FROM FvCategory").at(0), name);
    EXPECT_EQ(raw().rows("SELECT Description, Url_Description, File_Title FROM FvPages").at(0),
              "http://" + address + "|" + address + "|It's a \"title\"");
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AlbumStoreTest, APageIsFiledWithItsTypeCodeDatesAndStatus) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    state.PageFileTitle = "";
    struct Case {
        AlbumType type;
        bool expirySet;
        std::string row;
    } cases[] = {
        {AlbumType::Pictures, false, "I||NULL|E"},
        {AlbumType::YouTube, true, "V||" + AlbumStore::dateText(fixedNow() + std::chrono::hours(48)) + "|E"},
        {AlbumType::Content, false, "C||NULL|E"},
        {AlbumType::Page, false, "||NULL|E"},
    };
    int n = 0;
    for (const Case& c : cases) {
        state.PageAddress = "host/" + std::to_string(++n) + ".html";
        ASSERT_TRUE(store->InsertPage(album, c.type, c.expirySet, fixedNow() + std::chrono::hours(48)));
        EXPECT_EQ(raw().rows("SELECT Page_Type, File_Title, Expiry_Date, Status FROM FvPages WHERE ID = " +
                             std::to_string(n))
                      .at(0),
                  c.row);
    }
    EXPECT_EQ(raw().rows("SELECT DISTINCT Created_Date FROM FvPages"),
              (std::vector<std::string>{AlbumStore::dateText(fixedNow())}));
    EXPECT_EQ(AlbumStore::dateText(fixedNow()).size(), 19u);
    // The dates are SQLite's own date text, so its date functions read them.
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvPages WHERE julianday(Expiry_Date) > julianday(Created_Date)").at(0),
              "1");
}

TEST_F(AlbumStoreTest, AnExistenceCheckCountsOnlyFiledRows) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    ASSERT_TRUE(filePage(album, "host/page.html"));
    raw().exec("UPDATE FvPages SET Status = 'D'");
    state.PageAddress = "  host/page.html ";
    EXPECT_FALSE(store->PageExistsByUrl(album));
    raw().exec("UPDATE FvPages SET Status = 'E'");
    EXPECT_TRUE(store->PageExistsByUrl(album)) << "the address is compared trimmed";
}

TEST_F(AlbumStoreTest, TheTwoDeletes) {
    const auto kept = addAlbum("Kept pages", AlbumType::Pictures);
    const auto gone = addAlbum("Gone pages", AlbumType::Pictures);
    filePage(kept, "host/a.html");
    filePage(gone, "host/b.html");
    filePage(gone, "host/c.html");
    store->DeleteCategory(kept);
    EXPECT_TRUE(store->DeleteCategoryWithPages(gone));
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory").at(0), "0");
    EXPECT_EQ(raw().rows("SELECT Category_ID, Url_Description FROM FvPages"),
              (std::vector<std::string>{"1|host/a.html"}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(AlbumStoreTest, ADeleteThatFailsPartWayLosesNothing) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    filePage(album, "host/a.html");
    // The pages delete runs, the album delete cannot: the transaction puts the pages back.
    raw().exec("CREATE TRIGGER refuse BEFORE DELETE ON FvCategory BEGIN SELECT RAISE(ABORT, 'album is held'); END");
    EXPECT_FALSE(store->DeleteCategoryWithPages(album));
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "ERR! errDeletePageLink\r\nalbum is held");
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(prompts.shown[0].title, std::to_string(SQLITE_CONSTRAINT_TRIGGER));
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvPages").at(0), "1");
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
    raw().exec("DROP TRIGGER refuse");
    EXPECT_TRUE(store->DeleteCategoryWithPages(album)) << "no transaction is left open";
}

// Every failing operation with its report, against three kinds of failure; nothing is lost.
TEST_F(AlbumStoreTest, FailuresAreReportedAsEachOperationSaysAndNothingIsLost) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    filePage(album, "host/a.html");
    struct Failing {
        const char* what;
        std::function<void()> arrange;
        std::function<void()> restore;
        std::string description;
        long number;
    };
    std::unique_ptr<test::RawDb> locker;
    Failing failures[] = {
        {"locked database",
         [&] {
             locker = std::make_unique<test::RawDb>(path);
             ASSERT_EQ(locker->exec("BEGIN EXCLUSIVE"), "");
         },
         [&] { locker.reset(); }, plainAlbumDatabaseFailure(path, SQLITE_BUSY, ""), SQLITE_BUSY},
        {"read-only file", [&] { reopenReadOnly(); }, [] {}, plainAlbumDatabaseFailure(path, SQLITE_READONLY, ""),
         SQLITE_READONLY},
    };
    for (const Failing& f : failures) {
        SCOPED_TRACE(f.what);
        f.arrange();
        prompts.shown.clear();
        std::int16_t id = 0;
        EXPECT_FALSE(store->InsertCategory("New", AlbumType::Pictures, id));
        store->DeleteCategory(album);
        EXPECT_FALSE(store->DeleteCategoryWithPages(album));
        state.PageAddress = "host/new.html";
        EXPECT_FALSE(store->InsertPage(album, AlbumType::Pictures, false, {}));
        const std::string title = std::to_string(f.number);
        ASSERT_EQ(prompts.shown.size(), 3u);
        EXPECT_EQ(prompts.shown[0].text, f.description);
        EXPECT_EQ(prompts.shown[0].title, "Varrow");
        EXPECT_EQ(prompts.shown[1].text, f.description);
        EXPECT_EQ(prompts.shown[2].text, "ERR! errDeletePageLink\r\n" + f.description);
        EXPECT_EQ(prompts.shown[2].title, title);
        f.restore();
        EXPECT_EQ(raw().rows("SELECT ID, Description FROM FvCategory"), (std::vector<std::string>{"1|Album"}));
        EXPECT_EQ(raw().rows("SELECT Url_Description FROM FvPages"), (std::vector<std::string>{"host/a.html"}));
    }

    // A missing table: the checks report and answer "not filed"; the callers' queries throw.
    state.AlbumConnection = SqliteConnection::openFile(path, shortWait());
    raw().exec("ALTER TABLE FvPages RENAME TO Elsewhere");
    prompts.shown.clear();
    EXPECT_FALSE(store->PageExistsByUrl(album));
    EXPECT_FALSE(store->PageExistsByDescription(album));
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{"no such table: FvPages", "no such table: FvPages"}));
    EXPECT_THROW(store->NextPageId(album), db::DbError);
    EXPECT_FALSE(store->DeleteCategoryWithPages(album));
    EXPECT_EQ(prompts.shown.back().text, "ERR! errDeletePageLink\r\nno such table: FvPages");
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
    raw().exec("DROP TABLE FvCategory");
    EXPECT_THROW(store->albumList(AlbumType::Pictures), db::DbError);
    EXPECT_THROW(store->CategoryExists("Album"), db::DbError);
}

// A database that cannot be opened (here: locked by another program when the window starts) is
// tried again by each album action; each failure is reported as it happens, and once the lock
// is gone the albums work.
TEST_F(AlbumStoreTest, ADatabaseThatCouldNotBeOpenedIsOpenedByALaterAction) {
    state.AlbumConnection.reset();
    auto locker = std::make_unique<test::RawDb>(path);
    ASSERT_EQ(locker->exec("BEGIN EXCLUSIVE"), "");
    int opens = 0;
    auto albums = std::make_shared<OpenOnUseConnection>([&] {
        ++opens;
        return SqliteConnection::openFile(path, shortWait());
    });
    EXPECT_THROW(albums->ensureOpen(), db::DbError) << "the window's start";
    state.AlbumConnection = albums;
    EXPECT_FALSE(store->PageExistsByUrl(1));
    EXPECT_EQ(store->NextCategoryId(), 0);
    ASSERT_EQ(prompts.shown.size(), 2u);
    for (const auto& shown : prompts.shown) EXPECT_EQ(shown.text, plainAlbumDatabaseFailure(path, SQLITE_BUSY, ""));
    EXPECT_EQ(opens, 3);
    EXPECT_FALSE(albums->isOpen());

    locker.reset();
    std::int16_t id = 0;
    EXPECT_TRUE(store->InsertCategory("After", AlbumType::Pictures, id));
    EXPECT_EQ(id, 1);
    EXPECT_TRUE(albums->isOpen());
    EXPECT_EQ(store->albumList(AlbumType::Pictures).size(), 1u);
    EXPECT_EQ(opens, 4) << "opened once, then kept";

    state.AlbumConnection.reset();
    EXPECT_THROW(store->albumList(std::nullopt), db::DbError);
}

TEST_F(AlbumStoreTest, TheLookupsUseAnIndex) {
    const std::string statements[] = {
        "SELECT * FROM FvCategory  WHERE Description = ?",
        "SELECT MAX(ID) FROM FvCategory",
        "DELETE FROM FvCategory WHERE ID = 3",
        "SELECT * FROM FvPages  WHERE URL_Description = ? AND Category_ID = 3 AND Status = 'E'",
        "SELECT * FROM FvPages  WHERE Description = ? AND Category_ID = 3 AND Status='E'",
        "SELECT MAX(ID) FROM FvPages WHERE Category_ID = 3",
        "Delete FROM FvPages WHERE CATEGORY_ID = 3",
        "SELECT URL_Description FROM FvPages WHERE Category_ID = ?",
    };
    for (const std::string& sql : statements) {
        std::string plan;
        for (const std::string& row : raw().rows("EXPLAIN QUERY PLAN " + sql)) plan += row + "\n";
        const bool scans = plan.find("SCAN FvPages") != std::string::npos ||
                           (plan.find("SCAN FvCategory") != std::string::npos && sql.find("MAX") == std::string::npos);
        EXPECT_FALSE(scans) << sql << "\n" << plan;
    }
}

TEST_F(AlbumStoreTest, TheImageListIsReplacedAsAWhole) {
    store->replaceImageList({"http://host/a.png", "http://host/it's.jpg"});
    store->replaceImageList({"http://host/b.png", "http://host/c.png"});
    EXPECT_EQ(raw().rows("SELECT Image_url FROM ImageList"),
              (std::vector<std::string>{"http://host/b.png", "http://host/c.png"}));
    raw().exec("CREATE TRIGGER refuse BEFORE INSERT ON ImageList WHEN NEW.Image_url = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(store->replaceImageList({"http://host/d.png", "bad"}), db::DbError);
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM ImageList").at(0), "2");
}

TEST_F(AlbumStoreTest, TheSlideShowAndTheAlbumPageReadTheirRowsInOrder) {
    store->replaceImageList({"http://host/b.png", "http://host/c.png"});
    EXPECT_EQ(store->slideShowImages(), (std::vector<std::string>{"http://host/b.png", "http://host/c.png"}));
    const std::int16_t first = addAlbum("First", AlbumType::Pictures);
    const std::int16_t second = addAlbum("Second", AlbumType::Pictures);
    filePage(first, "host/a.html");
    filePage(second, "host/other.html");
    filePage(first, "host/it's b.html");
    raw().exec("INSERT INTO FvPages (ID, Category_ID, Status) VALUES (9, " + std::to_string(first) + ", 'E')");
    EXPECT_EQ(store->albumPageAddresses(first), (std::vector<std::string>{"host/a.html", "host/it's b.html", ""}));
    EXPECT_TRUE(store->albumPageAddresses(99).empty());
    EXPECT_EQ(state.AlbumRecordset, nullptr);
}

TEST_F(AlbumStoreTest, TheRecordsetReadsFieldsByNameInAnyCaseOrByPosition) {
    addAlbum("Album", AlbumType::YouTube);
    auto rs = state.AlbumConnection->open("SELECT * FROM fvcategory");
    EXPECT_FALSE(rs->bof());
    EXPECT_EQ(db::toText(rs->field("DESCRIPTION")), "Album");
    EXPECT_EQ(std::get<std::int64_t>(rs->field("Is_Video")), 1);
    EXPECT_EQ(db::toText(rs->field(1)), "Album");
    EXPECT_THROW(rs->field("Nope"), db::DbError);
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    EXPECT_THROW(rs->field(0), db::DbError);
    auto empty = state.AlbumConnection->open("SELECT * FROM FvCategory WHERE ID = ?", {std::int64_t{99}});
    EXPECT_TRUE(empty->eof());
    EXPECT_TRUE(empty->bof());
    EXPECT_THROW(state.AlbumConnection->execute("DELETE FROM FvPages; DROP TABLE FvCategory"), db::DbError)
        << "one statement per call";
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
}

// A damaged file (one table's first page overwritten) is found by the check at the start, which
// names the file and lists the albums that can still be read.
TEST_F(AlbumStoreTest, ADamagedDatabaseIsToldAtTheStartWithTheAlbumsThatCanStillBeRead) {
    EXPECT_EQ(albumDatabaseDamage(path), std::nullopt) << "a sound file says nothing";
    const auto a = addAlbum("Holidays", AlbumType::Pictures);
    addAlbum("Recipes", AlbumType::Page);
    for (int i = 0; i < 50; ++i) filePage(a, "host/page" + std::to_string(i) + ".html");
    const int root = std::stoi(raw().rows("SELECT rootpage FROM sqlite_master WHERE name = 'FvPages'").at(0));
    const int pageSize = std::stoi(raw().rows("PRAGMA page_size").at(0));
    state.AlbumRecordset.reset();
    state.AlbumConnection.reset();
    {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(root - 1) * pageSize);
        const std::string garbage(static_cast<std::size_t>(pageSize), '\xA5');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
    const auto told = albumDatabaseDamage(path);
    ASSERT_TRUE(told.has_value());
    EXPECT_NE(told->find("The album database " + path + " is damaged"), std::string::npos) << *told;
    EXPECT_NE(told->find("These albums can still be read:\n  Holidays\n  Recipes\n"), std::string::npos) << *told;
    EXPECT_NE(told->find("Keep a copy of the file"), std::string::npos) << *told;

    // An album action on it says it in plain words too.
    state.AlbumConnection = SqliteConnection::openFile(path, shortWait());
    prompts.shown.clear();
    EXPECT_FALSE(store->PageExistsByUrl(a));
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_NE(prompts.messages()[0].find(path + " is damaged"), std::string::npos) << prompts.messages()[0];
}

// The disk full (a small tmpfs, filled up): the insert is told once as a full disk, with the file
// named, and nothing is half written. Needs mount rights; skipped without them.
TEST_F(AlbumStoreTest, AFullDiskIsToldInPlainWordsAndLosesNothing) {
    const QString mountPoint = dir.filePath("small");
    QDir().mkpath(mountPoint);
    if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=256k", "tmpfs", mountPoint}) != 0)
        GTEST_SKIP() << "no tmpfs can be mounted here";
    struct Unmount {
        QString at;
        ~Unmount() { QProcess::execute("umount", {at}); }
    } unmount{mountPoint};
    const std::string small = mountPoint.toStdString() + "/albums.db";
    state.AlbumConnection = SqliteConnection::openFile(small, shortWait());
    const auto a = addAlbum("Kept", AlbumType::Pictures);
    {
        std::ofstream filler(mountPoint.toStdString() + "/filler", std::ios::binary);
        const std::string block(4096, 'x');
        while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
        }
    }
    prompts.shown.clear();
    std::int16_t id = 0;
    bool full = false;
    // Album rows of a few kilobytes each, until the disk refuses one.
    for (int i = 0; i < 200 && !full; ++i) full = !store->InsertCategory(std::string(900, 'n') + std::to_string(i), AlbumType::Pictures, id);
    ASSERT_TRUE(full);
    ASSERT_EQ(prompts.messages().size(), 1u);
    EXPECT_NE(prompts.messages()[0].find("The disk that holds " + small + " is full"), std::string::npos)
        << prompts.messages()[0];
    state.AlbumRecordset.reset();
    state.AlbumConnection.reset();
    test::RawDb check(small);
    EXPECT_EQ(check.rows("PRAGMA integrity_check"), (std::vector<std::string>{"ok"}));
    EXPECT_EQ(check.rows("SELECT Description FROM FvCategory WHERE ID = " + std::to_string(a)),
              (std::vector<std::string>{"Kept"}));
}

}  // namespace
}  // namespace tessaly
