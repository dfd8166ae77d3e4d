#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <set>

#include "PostgresTestServer.h"
#include "album_store/AlbumStore.h"
#include "album_store/AlbumWindowLogic.h"
#include "album_store/OpenOnUseConnection.h"
#include "integration/AlbumFixture.h"
#include "postgres/AlbumDatabaseOpening.h"
#include "postgres/PostgresConnection.h"
#include "shared/DbError.h"

// The album store on a PostgreSQL server: the place, several programs filing at once, a server
// that stops and comes back, a wrong password, and copying whole stores to and from a file.

namespace tessaly {
namespace {

using test::MemorySettings;
using test::RecordingShell;
using test::ScriptedPrompts;

TEST(PostgresAddress, ThePasswordIsLeftOutOfEveryAddressShownAndPlaceholdersAreNumbered) {
    struct Case {
        std::string place, shown;
    } cases[] = {
        {"postgresql://ann:s3cret@db.example.org:5433/albums?sslmode=verify-full",
         "postgresql://ann@db.example.org:5433/albums?sslmode=verify-full"},
        {"postgres://ann:p%40ss%2Fw@host/albums", "postgres://ann@host/albums"},
        {"postgresql://host/albums?password=s3cret&sslmode=require&application_name=x",
         "postgresql://host/albums?sslmode=require&application_name=x"},
        {"postgresql://ann:a?b@host/db?password=x", "postgresql://ann@host/db"},
        {"postgresql://ann@host", "postgresql://ann@host"},
        {"/home/ann/albums.db", "/home/ann/albums.db"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutPassword(c.place), c.shown) << c.place;
    EXPECT_TRUE(isPostgresAddress("postgresql://host/db"));
    EXPECT_TRUE(isPostgresAddress("postgres://host/db"));
    EXPECT_FALSE(isPostgresAddress("/tmp/postgresql://x"));
    EXPECT_EQ(
        numberedPlaceholders("SELECT * FROM FvPages WHERE a = ? AND b = '?' AND \"c?\" = ? AND d = 'it''s ?' OR ?"),
        "SELECT * FROM FvPages WHERE a = $1 AND b = '?' AND \"c?\" = $2 AND d = 'it''s ?' OR $3");
    EXPECT_EQ(sqliteNullOrder("SELECT * FROM FvCategory WHERE Is_Video=true Order By Description"),
              "SELECT * FROM FvCategory WHERE Is_Video=true Order By Description NULLS FIRST");
    EXPECT_EQ(sqliteNullOrder("SELECT a FROM t ORDER BY Category_ID, ID"),
              "SELECT a FROM t ORDER BY Category_ID NULLS FIRST, ID NULLS FIRST");
    for (const char* unchanged : {"SELECT * FROM FvCategory ", "SELECT a FROM t ORDER BY a DESC",
                                  "SELECT 'order by x' FROM t", "SELECT a FROM t ORDER BY a LIMIT 1"})
        EXPECT_EQ(sqliteNullOrder(unchanged), unchanged);
}

TEST(PostgresAddress, TheOptionThenTheEnvironmentThenTheSettingNameTheDatabase) {
    MemorySettings settings;
    settings.saveSetting(kAlbumDatabaseSettingApplication, kAlbumDatabaseSettingSection, kAlbumDatabaseSettingKey,
                         "postgresql://from-setting/albums");
    qputenv("TESSALY_ALBUM_DB", "postgres://from-env/albums");
    EXPECT_EQ(configuredAlbumDatabase("postgresql://from-option/albums", settings), "postgresql://from-option/albums");
    EXPECT_EQ(configuredAlbumDatabase("", settings), "postgres://from-env/albums");
    qunsetenv("TESSALY_ALBUM_DB");
    EXPECT_EQ(configuredAlbumDatabase("", settings), "postgresql://from-setting/albums");
    MemorySettings empty;
    EXPECT_TRUE(configuredAlbumDatabase("", empty).ends_with("/albums.db"));
}

// Four programs file 250 pages each into one album at the same moment: every page is filed once,
// under an id of its own.
TEST(PostgresAlbums, FourProgramsFilingAtOnceLoseNothing) {
    test::PgDatabase database;
    SharedState state;
    ScriptedPrompts prompts;
    state.AlbumConnection = openAlbumDatabase(database.uri());
    AlbumStore store(state, prompts);
    std::int16_t album = 0;
    ASSERT_TRUE(store.InsertCategory("Shared", AlbumType::Pictures, album));

    QTemporaryDir dir;
    const QString go = dir.filePath("go");
    std::vector<std::unique_ptr<QProcess>> filers;
    for (int n = 1; n <= 4; ++n) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(TESSALY_ALBUM_FILER, {QString::fromStdString(database.uri()), QString::number(album), "250",
                                       "computer" + QString::number(n), go});
        ASSERT_TRUE(p->waitForStarted(10000));
        filers.push_back(std::move(p));
    }
    QFile(go).open(QIODevice::WriteOnly);
    for (auto& p : filers) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitCode(), 0) << "pages not filed by one program";
    }
    test::RawPg raw(database.uri());
    EXPECT_EQ(raw.rows("SELECT COUNT(*), COUNT(DISTINCT ID), COUNT(DISTINCT Url_Description), MIN(ID), MAX(ID) "
                       "FROM FvPages WHERE Category_ID = " +
                       std::to_string(album)),
              (std::vector<std::string>{"1000|1000|1000|1|1000"}));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(raw.rows("SELECT COUNT(*) FROM FvPages WHERE File_Title = 'computer" + std::to_string(n) + "'"),
                  (std::vector<std::string>{"250"}));
}

// A view that draws nothing, for the album window's logic.
class NoView : public AlbumWindowView {
public:
    void refresh() override {}
    void closeView() override { closed = true; }
    bool closed = false;
};

// The server stops while the window is open: each action says so once, the window goes on, and
// the first action after the server is back works.
TEST(PostgresAlbums, AServerThatStopsIsToldOncePerActionAndTheNextActionWorksWhenItIsBack) {
    QTemporaryDir dir;
    const std::string folder = dir.filePath("server").toStdString();
    ASSERT_TRUE(test::serverScript("start", folder));
    struct Stop {
        std::string folder;
        ~Stop() { test::serverScript("stop", folder); }
    } stop{folder};
    const test::PgServerInfo server{folder};
    qputenv("PGPASSFILE", QByteArray::fromStdString(server.passfile()));
    struct Back {
        ~Back() { qputenv("PGPASSFILE", QByteArray::fromStdString(test::sharedServer().passfile())); }
    } back;
    const std::string uri = server.url() + "/postgres";

    SharedState state;
    ScriptedPrompts prompts;
    RecordingShell shell;
    state.AlbumConnection = std::make_shared<OpenOnUseConnection>([uri] { return openAlbumDatabase(uri); });
    AlbumStore store(state, prompts);
    std::int16_t album = 0;
    ASSERT_TRUE(store.InsertCategory("Album", AlbumType::Pictures, album));
    state.PageAddress = "host/before.html";
    ASSERT_TRUE(store.InsertPage(album, AlbumType::Pictures, false, {}));

    ASSERT_TRUE(test::serverScript("halt", folder));
    // Opening the add window: one message, and the window opens with an empty list.
    NoView view;
    AlbumWindowLogic add(AlbumWindowMode::Add, AlbumWindowServices{state, prompts, shell}, view);
    prompts.shown.clear();
    add.Form_Load();
    ASSERT_EQ(prompts.shown.size(), 1u);
    const std::string told = prompts.shown[0].text;
    EXPECT_TRUE(told.find("The connection to the album database at " + uri + " was lost") == 0 ||
                told.find("The album database at " + uri + " cannot be reached") == 0)
        << told;
    // Filing: the insert says why, once.
    std::string reason;
    state.PageAddress = "host/while-down.html";
    EXPECT_FALSE(store.InsertPage(album, AlbumType::Pictures, false, {}, &reason));
    EXPECT_NE(reason.find("The album database at " + uri + " cannot be reached"), std::string::npos) << reason;
    std::int16_t none = 0;
    prompts.shown.clear();
    EXPECT_FALSE(store.InsertCategory("Lost", AlbumType::Pictures, none));
    EXPECT_EQ(prompts.shown.size(), 1u);

    ASSERT_TRUE(test::serverScript("resume", folder));
    prompts.shown.clear();
    state.PageAddress = "host/after.html";
    EXPECT_TRUE(store.InsertPage(album, AlbumType::Pictures, false, {}, &reason)) << reason;
    add.Form_Load();
    EXPECT_TRUE(prompts.shown.empty());
    ASSERT_EQ(add.entries().size(), 1u);
    EXPECT_EQ(add.entries()[0].text, "Album");
    EXPECT_EQ(store.albumPageAddresses(album), (std::vector<std::string>{"host/before.html", "host/after.html"}));
}

// A wrong password is told plainly, and the password is in no message: not from the store, not
// from the program.
TEST(PostgresAlbums, AWrongPasswordIsToldWithoutThePassword) {
    const test::PgServerInfo server = test::sharedServer();
    const std::string secret = "Wr0ngSecret-4711";
    const std::string uri = "postgresql://tessaly:" + secret + "@127.0.0.1:" + server.port() + "/postgres";
    try {
        openAlbumDatabase(uri);
        FAIL() << "connected with a wrong password";
    } catch (const db::DbError& e) {
        EXPECT_NE(e.description().find("The album database at postgresql://tessaly@127.0.0.1:" + server.port() +
                                       "/postgres cannot be reached: "),
                  std::string::npos)
            << e.description();
        EXPECT_NE(e.description().find("password authentication failed"), std::string::npos) << e.description();
        EXPECT_EQ(e.description().find(secret), std::string::npos) << e.description();
    }

    QTemporaryDir home;
    QProcess p;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("QT_LOGGING_RULES", "tessaly.*.debug=true");
    p.setProcessEnvironment(env);
    test::RawDb(home.filePath("albums.db").toStdString()).exec("CREATE TABLE x (y)");
    p.start(TESSALY_PROGRAM, {"--copy-albums", home.filePath("albums.db"), QString::fromStdString(uri)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const std::string out = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    EXPECT_EQ(p.exitCode(), 1) << out;
    EXPECT_NE(out.find("password authentication failed"), std::string::npos) << out;
    EXPECT_EQ(out.find(secret), std::string::npos) << out;
    EXPECT_TRUE(QDir(home.path() + "/config").isEmpty() || !QDir(home.path() + "/config").exists());
}

// The window opens the album database on the server that the option, the environment variable
// or the setting names, and makes its tables there.
TEST(PostgresAlbums, TheWindowOpensTheServerTheOptionTheEnvironmentOrTheSettingNames) {
    struct Case {
        const char* what;
        bool option, environment, setting;
    } cases[] = {{"option", true, false, false}, {"environment", false, true, false}, {"setting", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::PgDatabase database;
        const QString uri = QString::fromStdString(database.uri());
        QTemporaryDir home;
        auto env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("TESSALY_SITE_ROOT", "http://127.0.0.1:9");
        env.remove("TESSALY_ALBUM_DB");
        if (c.environment) env.insert("TESSALY_ALBUM_DB", uri);
        if (c.setting) {
            QDir().mkpath(home.path() + "/config/Tessaly");
            QFile conf(home.path() + "/config/Tessaly/Tessaly.conf");
            ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
            conf.write("[Albums]\nDatabase=" + uri.toUtf8() + "\n");
        }
        QStringList args = {"http://host/page.html", "IV"};
        if (c.option) args.prepend("--album-db=" + uri);
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(TESSALY_PROGRAM, args);
        ASSERT_TRUE(p.waitForStarted(10000));
        test::RawPg raw(database.uri());
        bool made = false;
        for (int i = 0; i < 600 && !made; ++i) {
            made =
                raw.rows("SELECT COUNT(*) FROM pg_tables WHERE tablename IN ('fvcategory', 'fvpages', 'imagelist')") ==
                std::vector<std::string>{"3"};
            if (!made) QThread::msleep(50);
        }
        p.kill();
        p.waitForFinished(10000);
        EXPECT_TRUE(made) << p.readAllStandardError().toStdString();
        EXPECT_EQ(QDir(home.path() + "/data/Tessaly").entryList({"*.db"}), QStringList()) << "no file was made";
    }
}

// Titles, names and addresses no statement text could carry safely.
std::string hostile(int n) {
    static const std::vector<std::string> pieces = {
        "it's",
        "\"quoted\"",
        "'); DROP TABLE FvPages; --",
        "? $1 $2 ?",
        "back\\slash\\",
        "line\nbreak\r\n",
        "tab\there",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\xB7",
        "\xE2\x80\xAE"
        "reversed",
        "%s %n %x",
        "<script>alert(1)</script>",
        "",
        "   ",
        "E'\\x41'",
        "$$ dollar $$",
        "NULL",
        "-- comment",
        "/* c */",
    };
    std::string text = pieces[static_cast<std::size_t>(n) % pieces.size()] + " #" + std::to_string(n);
    if (n % 997 == 0) text += std::string(5000, 'x');
    return text;
}

int runProgram(const QStringList& args, std::string* output) {
    QProcess p;
    p.start(TESSALY_PROGRAM, args);
    if (!p.waitForFinished(240000)) return -1;
    *output = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// 10,000 pages with hostile titles go from a file to the server and back: the rows are identical.
TEST(PostgresAlbums, CopyingAlbumsToTheServerAndBackKeepsEveryRow) {
    QTemporaryDir dir;
    const std::string original = dir.filePath("original.db").toStdString();
    const std::string back = dir.filePath("back.db").toStdString();
    SqliteConnection::openFile(original);
    {
        sqlite3* db = nullptr;
        sqlite3_open(original.c_str(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* album = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO FvCategory VALUES (?, ?, 'E', ?, ?, ?)", -1, &album, nullptr);
        for (int a = 1; a <= 20; ++a) {
            const std::string name = hostile(a * 7);
            sqlite3_bind_int(album, 1, a == 20 ? 32767 : a);
            sqlite3_bind_text(album, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(album, 3, a % 4 == 1);
            sqlite3_bind_int(album, 4, a % 4 == 2);
            sqlite3_bind_int(album, 5, a % 4 == 3);
            sqlite3_step(album);
            sqlite3_reset(album);
        }
        sqlite3_finalize(album);
        sqlite3_stmt* page = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO FvPages VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &page, nullptr);
        for (int i = 0; i < 10000; ++i) {
            const std::string title = hostile(i), address = "host/" + hostile(i + 3), name = "http://" + address;
            sqlite3_bind_int(page, 1, i / 20 + 1);
            sqlite3_bind_text(page, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(page, 3, address.data(), static_cast<int>(address.size()), SQLITE_TRANSIENT);
            if (i % 50 == 0)
                sqlite3_bind_null(page, 4);
            else
                sqlite3_bind_text(page, 4, title.data(), static_cast<int>(title.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(page, 5, i % 20 == 19 ? 32767 : i % 20 + 1);
            sqlite3_bind_text(page, 6, "E", -1, SQLITE_STATIC);
            sqlite3_bind_text(page, 7, "2026-12-13 10:00:00", -1, SQLITE_STATIC);
            if (i % 3)
                sqlite3_bind_null(page, 8);
            else
                sqlite3_bind_text(page, 8, "2027-01-01 00:00:00", -1, SQLITE_STATIC);
            sqlite3_bind_text(page, 9, i % 2 ? "I" : "", -1, SQLITE_STATIC);
            sqlite3_step(page);
            sqlite3_reset(page);
        }
        sqlite3_finalize(page);
        sqlite3_exec(db, "INSERT INTO ImageList VALUES ('http://host/b.png'), ('http://host/it''s a.png'), (NULL)",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    test::PgDatabase database;
    std::string output;
    EXPECT_EQ(runProgram({"--copy-albums", QString::fromStdString(original), QString::fromStdString(database.uri())},
                         &output),
              0)
        << output;
    EXPECT_NE(output.find("Copied 20 albums, 10000 pages and 3 slideshow images (10023 rows)"), std::string::npos)
        << output;
    EXPECT_EQ(
        runProgram({"--copy-albums", QString::fromStdString(database.uri()), QString::fromStdString(back)}, &output), 0)
        << output;
    EXPECT_NE(output.find("(10023 rows)"), std::string::npos) << output;

    // The file that came back holds the very rows of the original, value for value and type for type.
    const std::string tables[] = {
        "SELECT ID, Description, Status, is_video, is_picture, Is_Content, typeof(Description) FROM FvCategory ORDER "
        "BY ID",
        "SELECT *, typeof(File_Title), typeof(Expiry_Date) FROM FvPages ORDER BY Category_ID, ID",
        "SELECT Image_url, typeof(Image_url) FROM ImageList",
    };
    for (const std::string& sql : tables)
        EXPECT_EQ(test::RawDb(back).rows(sql), test::RawDb(original).rows(sql)) << sql;
    test::RawPg server(database.uri());
    EXPECT_EQ(server.rows("SELECT COUNT(*), SUM(LENGTH(File_Title)) FROM FvPages"),
              test::RawDb(original).rows("SELECT COUNT(*), SUM(LENGTH(File_Title)) FROM FvPages"));

    // A store that already holds albums is not copied into; nothing is changed there.
    EXPECT_EQ(runProgram({"--copy-albums", QString::fromStdString(original), QString::fromStdString(database.uri())},
                         &output),
              1);
    EXPECT_NE(output.find("already holds rows in FvCategory"), std::string::npos) << output;
    EXPECT_EQ(server.rows("SELECT COUNT(*) FROM FvPages"), (std::vector<std::string>{"10000"}));

    // A value the server cannot hold (a text with a zero byte) stops the copy with the reason,
    // and nothing is left half copied.
    test::PgDatabase other;
    test::RawDb(original).exec(
        "UPDATE FvPages SET File_Title = 'zero' || char(0) || 'byte' WHERE ID = 7 AND Category_ID = 3");
    EXPECT_EQ(
        runProgram({"--copy-albums", QString::fromStdString(original), QString::fromStdString(other.uri())}, &output),
        1);
    EXPECT_NE(output.find("failed"), std::string::npos) << output;
    EXPECT_EQ(test::RawPg(other.uri()).rows("SELECT COUNT(*) FROM FvPages"), (std::vector<std::string>{"0"}));
}

}  // namespace
}  // namespace tessaly
