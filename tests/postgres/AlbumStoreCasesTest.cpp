/*
 * Runs every album store case twice through a value-parameterised suite, once over an SQLite file
 * and once over a PostgreSQL test database. Each case gets a fresh Store from kStores in SetUp,
 * opens the program's connection from it into SharedState, and builds an AlbumStore on that state
 * with a fixed clock. Beside the program, the Store runs raw statements to fill tables, to read
 * rows back as '|'-joined text and to add triggers that make inserts or deletes fail. The cases
 * cover ids, listing, name and address comparison, filing, deletes, failure handling and recordset
 * access.
 */
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>
#include <memory>

#include "PostgresTestServer.h"
#include "album_store/AlbumStore.h"
#include "integration/AlbumFixture.h"
#include "postgres/PostgresConnection.h"
#include "shared/DbError.h"

// The album store's behaviour, case by case, on both stores: the SQLite file and the PostgreSQL
// server. Behaviour that only one store has (a file's locks, the server's connection) is tested
// beside each.

namespace tessaly {
namespace {

using test::fixedNow;
using test::ScriptedPrompts;

// One store under test: its connection, and statements of its own beside the program's.
class Store {
public:
    // Each Store owns a private database for one case; open() can be called again for a second
    // connection to the same data, as the reopening case does.
    virtual ~Store() = default;
    virtual std::shared_ptr<db::Connection> open() = 0;
    // Runs statements beside the program; the server's or SQLite's message, or empty text.
    virtual std::string exec(const std::string& sql) = 0;
    // Each result row is one string with its columns joined by '|' and a Null written as NULL, as
    // the expected rows show.
    virtual std::vector<std::string> rows(const std::string& sql) = 0;
    // Makes inserts into `table` whose `column` is 'bad' fail with the message "refused".
    virtual void refuseInserts(const std::string& table, const std::string& column) = 0;
    // Makes every delete from `table` fail with the message "album is held"; `number` is the
    // failure's number then.
    virtual void refuseDeletes(const std::string& table, long& number) = 0;
    virtual void allowDeletes(const std::string& table) = 0;
    // Lets cases skip or adapt what only one engine accepts, such as text in a whole-number column
    // or the wording of its error messages.
    virtual bool isSqlite() const = 0;
};

class SqliteStore : public Store {
public:
    // m_dir is declared before m_path, so it is constructed first and filePath can be called on it
    // in this initializer.
    SqliteStore() : m_path(m_dir.filePath("data/albums.db").toStdString()) {}
    std::shared_ptr<db::Connection> open() override { return SqliteConnection::openFile(m_path); }
    std::string exec(const std::string& sql) override { return test::RawDb(m_path).exec(sql); }
    std::vector<std::string> rows(const std::string& sql) override { return test::RawDb(m_path).rows(sql); }
    void refuseInserts(const std::string& table, const std::string& column) override {
        // RAISE(ABORT) makes the whole inserting statement fail with the given message; the empty
        // result from exec confirms that the trigger was made.
        ASSERT_EQ(exec("CREATE TRIGGER refuse BEFORE INSERT ON " + table + " WHEN NEW." + column +
                       " = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                  "");
    }
    void refuseDeletes(const std::string& table, long& number) override {
        // SQLite reports a trigger's RAISE with the extended code SQLITE_CONSTRAINT_TRIGGER, which
        // the delete case expects as the message title.
        number = SQLITE_CONSTRAINT_TRIGGER;
        ASSERT_EQ(
            exec("CREATE TRIGGER hold BEFORE DELETE ON " + table + " BEGIN SELECT RAISE(ABORT, 'album is held'); END"),
            "");
    }
    // SQLite trigger names are per database, so the table is not needed to drop it.
    void allowDeletes(const std::string&) override { exec("DROP TRIGGER hold"); }
    bool isSqlite() const override { return true; }

private:
    QTemporaryDir m_dir;
    std::string m_path;
};

class PostgresStore : public Store {
public:
    std::shared_ptr<db::Connection> open() override { return PostgresConnection::connect(m_db.uri()); }
    std::string exec(const std::string& sql) override { return test::RawPg(m_db.uri()).exec(sql); }
    std::vector<std::string> rows(const std::string& sql) override { return test::RawPg(m_db.uri()).rows(sql); }
    void refuseInserts(const std::string& table, const std::string& column) override {
        // PostgreSQL needs a plpgsql function for the check and a row trigger that calls it; both
        // are created in one exec.
        ASSERT_EQ(exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "IF NEW." +
                       column +
                       " = 'bad' THEN RAISE EXCEPTION 'refused'; END IF; RETURN NEW; END $$; "
                       "CREATE TRIGGER refuse BEFORE INSERT ON " +
                       table + " FOR EACH ROW EXECUTE FUNCTION refuse()"),
                  "");
    }
    void refuseDeletes(const std::string& table, long& number) override {
        number = 0;  // SQLSTATE P0001 is no number
        ASSERT_EQ(exec("CREATE FUNCTION hold() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                       "RAISE EXCEPTION 'album is held'; END $$; "
                       "CREATE TRIGGER hold BEFORE DELETE ON " +
                       table + " FOR EACH ROW EXECUTE FUNCTION hold()"),
                  "");
    }
    // PostgreSQL trigger names are per table, so DROP TRIGGER has to name the table.
    void allowDeletes(const std::string& table) override { exec("DROP TRIGGER hold ON " + table); }
    bool isSqlite() const override { return false; }

private:
    // The uri() of m_db is used both by the program's connection and by the raw statements.
    test::PgDatabase m_db;
};

// A store's display name and its factory; the factory runs in SetUp, so each case starts on new
// data.
struct StoreKind {
    const char* name;
    std::function<std::unique_ptr<Store>()> make;
};

const StoreKind kStores[] = {
    {"SQLite", [] { return std::make_unique<SqliteStore>(); }},
    {"PostgreSQL", [] { return std::make_unique<PostgresStore>(); }},
};

class AlbumStoreCases : public ::testing::TestWithParam<StoreKind> {
protected:
    std::unique_ptr<Store> backend;
    SharedState state;
    ScriptedPrompts prompts;
    std::unique_ptr<AlbumStore> store;

    // The connection is put into SharedState before the AlbumStore is built on that state;
    // fixedNow is the clock that the filing dates checked below come from.
    void SetUp() override {
        backend = GetParam().make();
        state.AlbumConnection = backend->open();
        store = std::make_unique<AlbumStore>(state, prompts, fixedNow);
    }

    std::string exec(const std::string& sql) { return backend->exec(sql); }
    std::vector<std::string> rows(const std::string& sql) { return backend->rows(sql); }

    // Returns 0 if InsertCategory fails, and EXPECT_TRUE records the failure.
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

// The store's name in test names and messages.
void PrintTo(const StoreKind& kind, std::ostream* out) {
    *out << kind.name;
}

// The name generator gives test names the suffixes SQLite and PostgreSQL; PrintTo does the same
// for messages.
INSTANTIATE_TEST_SUITE_P(BothStores, AlbumStoreCases, ::testing::ValuesIn(kStores),
                         [](const ::testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

TEST_P(AlbumStoreCases, TheTablesAreMadeOnceAndKeptOnReopening) {
    addAlbum("Kept", AlbumType::Pictures);
    // Reopening replaces the program's connection; the album must still be listed and must be the
    // only row.
    state.AlbumConnection = backend->open();
    EXPECT_EQ(store->albumList(std::nullopt).at(0).Description, "Kept");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
}

TEST_P(AlbumStoreCases, IdsStartAtOneAndRepeatAcrossAlbums) {
    // On empty tables both kinds of id start at 1.
    EXPECT_EQ(store->NextCategoryId(), 1);
    const auto first = addAlbum("First", AlbumType::Pictures);
    const auto second = addAlbum("Second", AlbumType::Pictures);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(store->NextPageId(first), 1);
    EXPECT_TRUE(filePage(first, "a/1.html"));
    EXPECT_TRUE(filePage(second, "b/1.html"));
    EXPECT_TRUE(filePage(first, "a/2.html"));
    // Page ids count within each album: album 1's second page gets 2, while album 2's first page
    // gets 1.
    EXPECT_EQ(rows("SELECT Category_ID, ID FROM FvPages ORDER BY Category_ID, ID"),
              (std::vector<std::string>{"1|1", "1|2", "2|1"}));
    EXPECT_FALSE(state.AlbumRecordset) << "the id lookups release the recordset";
    EXPECT_EQ(prompts.shown.size(), 0u);
}

// Whatever ids the tables hold, the next id is computed without overflow; the largest id given
// out is 32767, after which a free id below it is taken; when none is left the person is told.
TEST_P(AlbumStoreCases, IdsAtTheEdgesGiveAFreeIdOrAMessage) {
    const auto albums = [](const std::string& values) { return "INSERT INTO FvCategory (ID, Description) " + values; };
    const auto pages = [](const std::string& values) { return "INSERT INTO FvPages (ID, Category_ID) " + values; };
    // A recursive query that yields 1 to 32767, used to take every id.
    const std::string upTo32767 = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) ";
    // Worked cases: with ids 1 and 7 the next is 8; after 32766 comes 32767; with only 32767 taken
    // the next is 1; and with 1, 2 and the largest 64-bit value the first free id is 3.
    struct Case {
        const char* what;
        std::string albums;  // statement filling FvCategory
        std::string pages;   // statement filling FvPages in album 1
        int nextAlbum;       // 0: none left
        int nextPage;
        bool sqliteOnly;  // the server's whole-number columns hold no text
    } cases[] = {
        {"empty", "", "", 1, 1, false},
        {"next after the largest", albums("VALUES (1, 'a'), (7, 'b')"), pages("VALUES (1, 1), (7, 1)"), 8, 8, false},
        {"largest is -1", albums("VALUES (-1, 'a')"), pages("VALUES (-1, 1)"), 1, 1, false},
        {"smallest 64-bit only", albums("VALUES (-9223372036854775808, 'a')"),
         pages("VALUES (-9223372036854775808, 1)"), 1, 1, false},
        {"32766 gives the last one", albums("VALUES (1, 'a'), (32766, 'b')"), pages("VALUES (1, 1), (32766, 1)"), 32767,
         32767, false},
        {"largest 64-bit: the first free id", albums("VALUES (1, 'a'), (2, 'b'), (9223372036854775807, 'c')"),
         pages("VALUES (1, 1), (2, 1), (9223372036854775807, 1)"), 3, 3, false},
        {"at the limit with 1 free", albums("VALUES (32767, 'a')"), pages("VALUES (32767, 1)"), 1, 1, false},
        {"text id in a page", albums("VALUES (1, 'a')"), pages("VALUES (1, 1), ('x', 1)"), 2, 2, true},
        {"every id taken", upTo32767 + albums("SELECT i, 'a' || i FROM n"), upTo32767 + pages("SELECT i, 1 FROM n"), 0,
         0, false},
    };
    for (const Case& c : cases) {
        if (c.sqliteOnly && !backend->isSqlite()) continue;
        SCOPED_TRACE(c.what);
        // Both tables are emptied on each round, so one case's rows never reach the next.
        exec("DELETE FROM FvCategory; DELETE FROM FvPages");
        for (const std::string& fill : {c.albums, c.pages})
            if (!fill.empty()) {
                ASSERT_EQ(exec(fill), "");
            }
        prompts.shown.clear();
        EXPECT_EQ(store->NextCategoryId(), c.nextAlbum);
        std::int16_t id = -1;
        // InsertCategory must succeed exactly when an id is left, and then return that id through
        // `id`.
        EXPECT_EQ(store->InsertCategory("New", AlbumType::Pictures, id), c.nextAlbum != 0);
        if (c.nextAlbum) {
            EXPECT_EQ(id, c.nextAlbum);
            EXPECT_TRUE(prompts.shown.empty());
        } else {
            // Two copies of kNoAlbumIdLeft are expected over the two id-seeking calls, titled
            // Varrow.
            EXPECT_EQ(prompts.messages(), std::vector<std::string>(2, kNoAlbumIdLeft));
            EXPECT_EQ(prompts.shown.at(0).title, "Varrow");
        }
        std::string reason;
        // The new page goes into album 1, where the case's pages were put.
        state.PageAddress = "host/new.html";
        EXPECT_EQ(store->InsertPage(1, AlbumType::Pictures, false, {}, &reason), c.nextPage != 0);
        // The new page's id is found by its address.
        if (c.nextPage)
            EXPECT_EQ(rows("SELECT ID FROM FvPages WHERE Url_Description = 'host/new.html'"),
                      (std::vector<std::string>{std::to_string(c.nextPage)}));
        else
            EXPECT_EQ(reason, kNoPageIdLeft);
        EXPECT_FALSE(state.AlbumRecordset);
    }
    // An album id that does not fit 16 bits cannot take pages, and says why.
    std::string reason;
    // 40000 lies beyond the 16-bit album id limit of 32767.
    EXPECT_FALSE(store->InsertPage(40000, AlbumType::Pictures, false, {}, &reason));
    EXPECT_EQ(reason, "The album id 40000 is out of range: album ids go up to 32767.");
}

// An album whose id does not fit the list's 32 bits is left out and named; the others show.
TEST_P(AlbumStoreCases, AlbumsWithIdsOutOfRangeAreNamedAndTheOthersListed) {
    // Two ids lie outside the 32-bit list range, one above it and one at the 64-bit minimum;
    // 2147483647 is the largest 32-bit value and must still show.
    ASSERT_EQ(exec("INSERT INTO FvCategory (ID, Description, is_picture) VALUES (1, 'Near', TRUE), "
                   "(4294967296, 'Far', TRUE), (-9223372036854775808, 'Low', TRUE), (2147483647, 'Edge', TRUE)"),
              "");
    std::vector<std::string> listed;
    for (const AlbumRow& row : store->albumList(AlbumType::Pictures))
        listed.push_back(row.Description + "=" + std::to_string(row.id));
    // The list is in name order, so Edge comes before Near.
    EXPECT_EQ(listed, (std::vector<std::string>{"Edge=2147483647", "Near=1"}));
    // The left-out albums follow kAlbumsLeftOut one per line, each as its name and id.
    EXPECT_EQ(prompts.messages(), (std::vector<std::string>{std::string(kAlbumsLeftOut) +
                                                            "\nFar (id 4294967296)\nLow (id -9223372036854775808)"}));
    EXPECT_EQ(prompts.shown.at(0).icon, MsgIcon::Exclamation);
}

TEST_P(AlbumStoreCases, TheListQueryTakesTheAlbumsOfOneTypeInNameOrder) {
    // Seven albums across four types are added out of name order, so the ordering within each list
    // shows.
    addAlbum("Web b", AlbumType::Page);
    addAlbum("Video", AlbumType::YouTube);
    addAlbum("Pics z", AlbumType::Pictures);
    addAlbum("Pics a", AlbumType::Pictures);
    addAlbum("Text", AlbumType::Content);
    addAlbum("Web a", AlbumType::Page);
    addAlbum("web C", AlbumType::Page);
    // A Page album has none of the three flags set. No type gives the bare table query with no
    // filter and no order, whose names come back here in the order they were added. Byte order
    // puts "Web a" and "Web b" before "web C", because capitals come first.
    struct Case {
        std::optional<AlbumType> type;
        std::string statement;
        std::vector<std::string> names;  // in byte order on both stores
    } cases[] = {
        {AlbumType::Page,
         "SELECT * FROM FvCategory WHERE Is_Video=false AND Is_Picture=false AND Is_Content=false Order By Description",
         {"Web a", "Web b", "web C"}},
        {AlbumType::YouTube, "SELECT * FROM FvCategory WHERE Is_Video=true Order By Description", {"Video"}},
        {AlbumType::Pictures,
         "SELECT * FROM FvCategory WHERE Is_Picture=true Order By Description",
         {"Pics a", "Pics z"}},
        {AlbumType::Content, "SELECT * FROM FvCategory WHERE Is_Content=true Order By Description", {"Text"}},
        {std::nullopt, "SELECT * FROM FvCategory ", {"Web b", "Video", "Pics z", "Pics a", "Text", "Web a", "web C"}},
    };
    // For each type, both the exact statement text and the names it returns are checked.
    for (const Case& c : cases) {
        EXPECT_EQ(AlbumStore::albumListStatement(c.type), c.statement);
        std::vector<std::string> names;
        for (const AlbumRow& row : store->albumList(c.type)) names.push_back(row.Description);
        EXPECT_EQ(names, c.names) << AlbumStore::albumListStatement(c.type);
        EXPECT_FALSE(state.AlbumRecordset);
    }
    // Album 2 is the YouTube album: only its video flag is set, and its status is E; the casts
    // make the booleans read as 1 and 0 on both stores.
    EXPECT_EQ(rows("SELECT CAST(is_video AS INTEGER), CAST(is_picture AS INTEGER), CAST(Is_Content AS INTEGER), "
                   "Status FROM FvCategory WHERE ID = 2")
                  .at(0),
              "1|0|0|E");
    exec("INSERT INTO FvCategory (ID, Description, is_picture) VALUES (9, NULL, TRUE)");
    const auto listed = store->albumList(AlbumType::Pictures);
    EXPECT_EQ(listed.at(0).Description, "") << "a Null name reads as empty text";
    EXPECT_EQ(listed.at(0).id, 9);
}

TEST_P(AlbumStoreCases, NamesAreStoredAsTypedAndComparedTrimmed) {
    // Names are stored as typed, blanks included. CategoryExists trims only the name it is given,
    // so "  Trip " finds Trip, while "Sea" does not match "  Sea  ".
    addAlbum("  Sea  ", AlbumType::Pictures);
    addAlbum("Trip", AlbumType::Pictures);
    EXPECT_EQ(rows("SELECT '[' || Description || ']' FROM FvCategory ORDER BY ID"),
              (std::vector<std::string>{"[  Sea  ]", "[Trip]"}));
    EXPECT_TRUE(store->CategoryExists("  Trip "));
    EXPECT_FALSE(store->CategoryExists("trip")) << "names compare exactly";
    EXPECT_FALSE(store->CategoryExists("Sea")) << "the stored blanks stay part of the name";
    EXPECT_TRUE(state.AlbumRecordset) << "an existence check leaves its recordset open";
}

TEST_P(AlbumStoreCases, ApostrophesQuotesPlaceholdersAndStatementTextAreStoredExactly) {
    // The name and address hold quotes, comment markers, placeholder marks and statement text;
    // they are stored and matched exactly, which shows they reach the database as values and not
    // as part of the SQL.
    const std::string name = "O'Brien's \"best\" -- ' OR '1'='1 ? $1 \\'";
    const std::string address = "host/it's.html?q=\"x\"&a='1');DROP TABLE FvPages;--$2?";
    const auto album = addAlbum(name, AlbumType::Pictures);
    EXPECT_TRUE(store->CategoryExists(name));
    state.PageAddress = address;
    state.PageFileName = "http://" + address;
    // The title adds multi-byte UTF-8 sequences, a tab and a literal backslash followed by n.
    state.PageFileTitle = "It's a \"title\" \xF0\x9F\x93\xB7 \xE2\x80\xAE\t\\n";
    ASSERT_TRUE(store->InsertPage(album, AlbumType::Page, false, {}));
    EXPECT_TRUE(store->PageExistsByUrl(album));
    EXPECT_TRUE(store->PageExistsByDescription(album));
    // The address check is per album, so the next album id finds nothing.
    EXPECT_FALSE(store->PageExistsByUrl(album + 1));
    EXPECT_EQ(rows("SELECT Description FROM FvCategory").at(0), name);
    // The page row keeps the file name as Description, the address as Url_Description and the
    // title as File_Title.
    EXPECT_EQ(rows("SELECT Description, Url_Description, File_Title FROM FvPages").at(0),
              "http://" + address + "|" + address + "|" + state.PageFileTitle);
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_P(AlbumStoreCases, APageIsFiledWithItsTypeCodeDatesAndStatus) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    state.PageFileTitle = "";
    // The page codes are I, V, C or empty for the four types. Only the YouTube case asks for an
    // expiry, 48 hours after the fixed time; the others store NULL even though a date is passed.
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
        // Each case files a new address, and as the album's only pages their ids run from 1 to 4,
        // matching n.
        state.PageAddress = "host/" + std::to_string(++n) + ".html";
        ASSERT_TRUE(store->InsertPage(album, c.type, c.expirySet, fixedNow() + std::chrono::hours(48)));
        EXPECT_EQ(rows("SELECT Page_Type, File_Title, Expiry_Date, Status FROM FvPages WHERE ID = " + std::to_string(n))
                      .at(0),
                  c.row);
    }
    // Every page carries the fixed clock's time as its creation date.
    EXPECT_EQ(rows("SELECT DISTINCT Created_Date FROM FvPages"),
              (std::vector<std::string>{AlbumStore::dateText(fixedNow())}));
    // The date text has a fixed length of 19 characters.
    EXPECT_EQ(AlbumStore::dateText(fixedNow()).size(), 19u);
    // The dates are the date text both databases read as dates.
    const std::string later =
        backend->isSqlite() ? "SELECT COUNT(*) FROM FvPages WHERE julianday(Expiry_Date) > julianday(Created_Date)"
                            : "SELECT COUNT(*) FROM FvPages WHERE CAST(Expiry_Date AS timestamp) > "
                              "CAST(Created_Date AS timestamp)";
    // Each engine parses the stored text as a date; only the YouTube page's expiry lies after its
    // creation, so the count is 1.
    EXPECT_EQ(rows(later).at(0), "1");
}

TEST_P(AlbumStoreCases, AnExistenceCheckCountsOnlyFiledRows) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    ASSERT_TRUE(filePage(album, "host/page.html"));
    // A row with status D is not counted as filed; set back to E it counts again, and the blanks
    // around the address are trimmed before comparing.
    exec("UPDATE FvPages SET Status = 'D'");
    state.PageAddress = "  host/page.html ";
    EXPECT_FALSE(store->PageExistsByUrl(album));
    exec("UPDATE FvPages SET Status = 'E'");
    EXPECT_TRUE(store->PageExistsByUrl(album)) << "the address is compared trimmed";
}

TEST_P(AlbumStoreCases, TheTwoDeletes) {
    const auto kept = addAlbum("Kept pages", AlbumType::Pictures);
    const auto gone = addAlbum("Gone pages", AlbumType::Pictures);
    filePage(kept, "host/a.html");
    filePage(gone, "host/b.html");
    filePage(gone, "host/c.html");
    // DeleteCategory removes only the album row and leaves its page with the old album id, while
    // DeleteCategoryWithPages removes the album together with its pages.
    store->DeleteCategory(kept);
    EXPECT_TRUE(store->DeleteCategoryWithPages(gone));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FvCategory").at(0), "0");
    EXPECT_EQ(rows("SELECT Category_ID, Url_Description FROM FvPages"), (std::vector<std::string>{"1|host/a.html"}));
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_P(AlbumStoreCases, ADeleteThatFailsPartWayLosesNothing) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    filePage(album, "host/a.html");
    // The pages delete runs, the album delete cannot: the transaction puts the pages back.
    long number = -1;
    // The trigger call also sets the number the message title must carry: the SQLite code, or 0 on
    // the server.
    backend->refuseDeletes("FvCategory", number);
    EXPECT_FALSE(store->DeleteCategoryWithPages(album));
    ASSERT_EQ(prompts.shown.size(), 1u);
    // The text joins a fixed prefix and the database's message with CR LF.
    EXPECT_EQ(prompts.shown[0].text, "ERR! errDeletePageLink\r\nalbum is held");
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Information);
    EXPECT_EQ(prompts.shown[0].title, std::to_string(number));
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FvPages").at(0), "1");
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
    backend->allowDeletes("FvCategory");
    EXPECT_TRUE(store->DeleteCategoryWithPages(album)) << "no transaction is left open";
}

TEST_P(AlbumStoreCases, AMissingTableIsReportedByTheChecksAndPassedOnByTheQueries) {
    const auto album = addAlbum("Album", AlbumType::Pictures);
    // Renaming FvPages makes every page statement fail; both engines accept this ALTER form.
    ASSERT_EQ(exec("ALTER TABLE FvPages RENAME TO Elsewhere"), "");
    prompts.shown.clear();
    // Each existence check shows the database's message and answers false, one message per check.
    EXPECT_FALSE(store->PageExistsByUrl(album));
    EXPECT_FALSE(store->PageExistsByDescription(album));
    ASSERT_EQ(prompts.shown.size(), 2u);
    const std::string missing = backend->isSqlite() ? "no such table: FvPages" : "relation \"fvpages\" does not exist";
    EXPECT_EQ(prompts.shown[0].text, missing);
    // NextPageId passes the failure on as a DbError, while InsertPage returns false and gives the
    // message as its reason.
    EXPECT_THROW(store->NextPageId(album), db::DbError);
    std::string reason;
    EXPECT_FALSE(store->InsertPage(album, AlbumType::Pictures, false, {}, &reason));
    EXPECT_EQ(reason, missing);
    EXPECT_FALSE(store->DeleteCategoryWithPages(album));
    // The delete shows the message after the same prefix, and the album row stays.
    EXPECT_EQ(prompts.shown.back().text, "ERR! errDeletePageLink\r\n" + missing);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
    std::int16_t id = 0;
    EXPECT_TRUE(store->InsertCategory("Still", AlbumType::Pictures, id)) << "no transaction is left open";
}

TEST_P(AlbumStoreCases, TheImageListIsReplacedAsAWhole) {
    store->replaceImageList({"http://host/a.png", "http://host/it's.jpg"});
    // After the second call, only its own two rows remain.
    store->replaceImageList({"http://host/b.png", "http://host/c.png"});
    EXPECT_EQ(rows("SELECT Image_url FROM ImageList"),
              (std::vector<std::string>{"http://host/b.png", "http://host/c.png"}));
    // The trigger refuses the second address after the first has gone in; the two old rows that
    // remain show that the replacement is undone as a whole.
    backend->refuseInserts("ImageList", "Image_url");
    EXPECT_THROW(store->replaceImageList({"http://host/d.png", "bad"}), db::DbError);
    EXPECT_EQ(rows("SELECT COUNT(*) FROM ImageList").at(0), "2");
}

TEST_P(AlbumStoreCases, TheSlideShowAndTheAlbumPageReadTheirRowsInOrder) {
    store->replaceImageList({"http://host/b.png", "http://host/c.png"});
    EXPECT_EQ(store->slideShowImages(), (std::vector<std::string>{"http://host/b.png", "http://host/c.png"}));
    const std::int16_t first = addAlbum("First", AlbumType::Pictures);
    const std::int16_t second = addAlbum("Second", AlbumType::Pictures);
    filePage(first, "host/a.html");
    filePage(second, "host/other.html");
    filePage(first, "host/it's b.html");
    // A page with no address reads as empty text; its id 9 places it after the two filed pages.
    exec("INSERT INTO FvPages (ID, Category_ID, Status) VALUES (9, " + std::to_string(first) + ", 'E')");
    EXPECT_EQ(store->albumPageAddresses(first), (std::vector<std::string>{"host/a.html", "host/it's b.html", ""}));
    // An album with no pages gives an empty list.
    EXPECT_TRUE(store->albumPageAddresses(99).empty());
    EXPECT_EQ(state.AlbumRecordset, nullptr);
}

TEST_P(AlbumStoreCases, TheRecordsetReadsFieldsByNameInAnyCaseOrByPosition) {
    addAlbum("Album", AlbumType::YouTube);
    // The table name is written in lower case, which both engines accept for an unquoted name.
    auto rs = state.AlbumConnection->open("SELECT * FROM fvcategory");
    EXPECT_FALSE(rs->bof());
    // Field names match in any case. Is_Video comes back as a 64-bit whole number, and position 1
    // is the second column, Description.
    EXPECT_EQ(db::toText(rs->field("DESCRIPTION")), "Album");
    EXPECT_EQ(std::get<std::int64_t>(rs->field("Is_Video")), 1);
    EXPECT_EQ(std::get<std::int64_t>(rs->field("ID")), 1);
    EXPECT_EQ(db::toText(rs->field(1)), "Album");
    EXPECT_THROW(rs->field("Nope"), db::DbError);
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    // Past the last row, reading any field throws.
    EXPECT_THROW(rs->field(0), db::DbError);
    // Parameters are bound by '?'; an empty result is at both its start and its end.
    auto empty = state.AlbumConnection->open("SELECT * FROM FvCategory WHERE ID = ?", {std::int64_t{99}});
    EXPECT_TRUE(empty->eof());
    EXPECT_TRUE(empty->bof());
    // execute takes a single statement; a text with two is refused as a whole, so the count stays
    // at 1.
    EXPECT_THROW(state.AlbumConnection->execute("DELETE FROM FvPages; DROP TABLE FvCategory"), db::DbError)
        << "one statement per call";
    EXPECT_EQ(rows("SELECT COUNT(*) FROM FvCategory").at(0), "1");
}

}  // namespace
}  // namespace tessaly
