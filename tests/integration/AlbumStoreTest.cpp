#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <fstream>

#include "AlbumFixture.h"
#include "album_store/OpenOnUseConnection.h"
#include "shared/DbError.h"

// The album store's behaviour on both stores is tested case by case in
// tests/postgres/AlbumStoreCasesTest.cpp; the cases here are the SQLite file's own: the file, its
// place, its locks and its query plans.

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

// A database that cannot be opened (here: taken for itself by another program when the window
// starts) is tried again by each album action; each failure is reported as it happens, and once
// the lock is gone the albums work. With the write-ahead log a program that only writes does not
// stop a read, so the other program holds the file in exclusive locking mode, which keeps readers
// out too.
TEST_F(AlbumStoreTest, ADatabaseThatCouldNotBeOpenedIsOpenedByALaterAction) {
    state.AlbumConnection.reset();
    auto locker = std::make_unique<test::RawDb>(path);
    ASSERT_EQ(locker->exec("PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE"), "");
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

// The file is written through the write-ahead log with a flush at every commit: a filed page is
// in the file for every other reader as soon as the filing returns, and once Tessaly closes the
// file the log is folded back and gone. A file another program is writing when Tessaly opens it
// keeps its rollback journal, without a wait, until a later open.
TEST_F(AlbumStoreTest, FilingsGoThroughTheWriteAheadLogAndAreFlushedAtEachCommit) {
    auto setting = [](const std::shared_ptr<db::Connection>& connection, const std::string& pragma) {
        auto* sqlite = dynamic_cast<SqliteConnection*>(connection.get());
        if (!sqlite) return std::string("not a SQLite file");
        sqlite3_stmt* stmt = nullptr;
        std::string value;
        if (sqlite3_prepare_v2(sqlite->handle(), ("PRAGMA " + pragma).c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        sqlite3_finalize(stmt);
        return value;
    };
    EXPECT_EQ(setting(state.AlbumConnection, "journal_mode"), "wal");
    EXPECT_EQ(setting(state.AlbumConnection, "synchronous"), "2") << "FULL: the log is flushed at every commit";
    const auto album = addAlbum("Album", AlbumType::Pictures);
    ASSERT_TRUE(filePage(album, "host/filed.html"));
    EXPECT_EQ(raw().rows("SELECT Url_Description FROM FvPages"), (std::vector<std::string>{"host/filed.html"}))
        << "another reader sees the filed page while Tessaly has the file open";
    state.AlbumRecordset.reset();
    state.AlbumConnection.reset();
    EXPECT_FALSE(std::filesystem::exists(path + "-wal")) << "the log is folded into the file on closing";
    {
        sqlite3* only = nullptr;
        ASSERT_EQ(sqlite3_open_v2(path.c_str(), &only, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* stmt = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(only, "SELECT COUNT(*) FROM FvPages", -1, &stmt, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(stmt, 0), 1) << "the file alone holds the page";
        sqlite3_finalize(stmt);
        sqlite3_close(only);
    }

    // A file with a rollback journal that another program is writing when Tessaly opens it.
    const std::string other = dir.filePath("data/other.db").toStdString();
    {
        test::RawDb make(other);
        for (const std::string& sql : albumSchema()) ASSERT_EQ(make.exec(sql), "");
    }
    auto writer = std::make_unique<test::RawDb>(other);
    ASSERT_EQ(writer->exec("BEGIN IMMEDIATE"), "");
    std::shared_ptr<db::Connection> held = SqliteConnection::openFile(other, shortWait());
    EXPECT_EQ(setting(held, "journal_mode"), "delete");
    writer.reset();
    held.reset();
    held = SqliteConnection::openFile(other, shortWait());
    EXPECT_EQ(setting(held, "journal_mode"), "wal");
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
