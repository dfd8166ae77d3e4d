/*
 * Checks album export and import end to end on real SQLite files. A store is filled with hostile
 * names and addresses, exported as JSON or as a browser bookmark file, and imported into a second,
 * empty store. The two stores are then compared row for row and the files byte for byte. The
 * fixture gives each test paths in its working directory, a fresh second store, and an import
 * helper pinned to the fixed test time so that derived dates repeat exactly. Broken, cut or
 * missing files must raise a Failure with a readable message and leave every row unchanged. The
 * last fixture runs the built program as a child process without a display to check its options,
 * output and exit status.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <fstream>
#include <sstream>

#include "AlbumFixture.h"
#include "album_store/AlbumTransfer.h"
#include "album_store/BookmarkFile.h"
#include "shared/Failure.h"

namespace tessaly {
namespace {

using test::AlbumDbTest;
using test::RawDb;

// Reads in binary mode so the exported bytes are compared exactly, with no newline translation; a
// file that cannot be opened yields an empty string.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode writes the text unchanged and replaces any existing file, so cut-off copies keep
// their exact bytes.
void writeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The bookmark fixtures live under the data directory given at build time by TESSALY_TEST_DATA.
std::string fixture(const std::string& name) { return std::string(TESSALY_TEST_DATA) + "/bookmarks/" + name; }

// Titles and names a person's bookmarks may hold.
const std::vector<std::string>& hostileTexts() {
    // Built once and reused by every caller. The texts cover quotes, ampersands, markup, control
    // characters, escaped Unicode sequences, an already-escaped entity string, a fake closing of
    // bookmark tags and the empty string. The long entry is 5000 + 2600 + 4 (two two-byte
    // characters) + 2636 = 10240 bytes.
    static const std::vector<std::string> texts = {
        "He said \"hi\" & 'bye'",
        "<script>alert('x')</script>",
        std::string("ctl\x01\x02\x1f\x7f\tand\r\nlines"),
        "\u202Eexe.evil \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627",
        "\U0001F389 \U0001F469\u200D\U0001F469\u200D\U0001F467 family",
        std::string(5000, 'x') + std::string(2600, 'y') + "\u00E9\u00E8" + std::string(2636, 'z'),  // 10 KB
        "",
        "&amp; already &lt;escaped&gt; &#39;",
        "</A></H3></DL><DT><A HREF=\"https://evil.example/\">",
        "plain title",
    };
    return texts;
}

// Fills the store with 200 pages in 20 albums, every column set, with hostile names and titles.
void fillHostileStore(db::Connection& db) {
    // Each text is reused across albums and pages by index modulo the list size, so every text
    // lands in a name, an address or a title.
    const auto& texts = hostileTexts();
    for (int a = 0; a < 20; ++a) {
        // Ids run 3, 10, 17, … up to 136; the round-trip tests expect these gaps to survive, and
        // ChosenAlbumsAloneAreExported picks the second and third of them.
        const std::int64_t albumId = 3 + a * 7;  // ids with gaps, kept by the round trip
        // The flags depend on a % 4: 1 sets is_video, 2 is_picture, 3 Is_Content, and 0 leaves all
        // three off, so each album type appears five times.
        db.execute("INSERT INTO FvCategory(ID, Description, Status, is_video, is_picture, Is_Content) VALUES(?,?,?,?,?,?)",
                   {albumId, "Album " + std::to_string(a) + " " + texts[static_cast<std::size_t>(a) % texts.size()],
                    std::string("E"), std::int64_t{a % 4 == 1}, std::int64_t{a % 4 == 2}, std::int64_t{a % 4 == 3}});
        // Ten pages per album gives the 200 pages and 20 albums that the expected messages count.
        for (int p = 0; p < 10; ++p) {
            // The address carries query separators, quotes, a fragment and one of the first three
            // hostile texts (p % 3), so escaping of HREF values is exercised.
            const std::string address = "https://host" + std::to_string(a) + ".example/p?a=" + std::to_string(p) +
                                        "&b=\"q\"&c='r'#frag<" + texts[static_cast<std::size_t>(p) % 3];
            const auto lastSlashes = address.rfind("//");
            // Only pages 0, 3, 6 and 9 get an expiry, set p hours after the fixed time; the rest
            // keep NULL, so both cases round-trip.
            db::Value expiry = p % 3 ? db::Value{} : db::Value{AlbumStore::dateText(test::fixedNow() + std::chrono::hours(p))};
            // Page ids are odd (1, 3, …, 19) and created dates fall by one day per album and one
            // hour per page; Page_Type alternates between "I" and the empty string, so an empty
            // value must come back empty rather than NULL.
            db.execute(
                "INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, Status, Created_Date, "
                "Expiry_Date, Page_Type) VALUES(?,?,?,?,?,?,?,?,?)",
                {std::int64_t{p * 2 + 1}, address, address.substr(lastSlashes + 2),
                 texts[static_cast<std::size_t>(p + a) % texts.size()], albumId, std::string("E"),
                 AlbumStore::dateText(test::fixedNow() - std::chrono::hours(a * 24 + p)), expiry,
                 std::string(p % 2 ? "I" : "")});
        }
    }
}

// Every row of the album tables, as text.
std::vector<std::string> dump(RawDb raw) {
    // Fixed ORDER BY clauses make the dump independent of insertion order, so two stores with the
    // same rows compare equal.
    auto rows = raw.rows("SELECT * FROM FvCategory ORDER BY ID");
    for (auto& row : raw.rows("SELECT * FROM FvPages ORDER BY Category_ID, ID")) rows.push_back(row);
    return rows;
}

class AlbumTransferTest : public AlbumDbTest {
protected:
    // Passed to every import and export call so that no progress is shown during the tests.
    SilentProgress progress;

    // Resolves a bare file name inside the fixture's directory, so every test's files stay apart.
    std::string file(const std::string& name) { return dir.filePath(QString::fromStdString(name)).toStdString(); }

    // A second, empty album database.
    std::shared_ptr<SqliteConnection> emptyStore(const std::string& name) {
        return SqliteConnection::openFile(file(name));
    }

    // Passes the fixed test time rather than the clock, so anything the import dates from "now" is
    // the same on every run.
    std::string importInto(db::Connection& db, const std::string& path) {
        return importAlbumsFromFile(db, path, progress, test::fixedNow());
    }
};

// Export, import into an empty store and export again: equal files and equal rows mean ids with
// gaps, dates, NULL expiries and hostile text all survive.
TEST_F(AlbumTransferTest, JsonRoundTripsByteForByte) {
    fillHostileStore(*state.AlbumConnection);
    const std::string first = file("albums.json");
    EXPECT_EQ(exportAlbumsToFile(*state.AlbumConnection, {first, AlbumFileFormat::Json}, {}, progress),
              "Exported 200 pages in 20 albums to " + first + ".");

    auto copy = emptyStore("copy.db");
    EXPECT_EQ(importInto(*copy, first), "Imported 200 pages into 20 albums.");
    const std::string second = file("again.json");
    exportAlbumsToFile(*copy, {second, AlbumFileFormat::Json}, {}, progress);
    EXPECT_EQ(readFile(first), readFile(second));
    EXPECT_EQ(dump(raw()), dump(RawDb(file("copy.db"))));

    // Again into the store it came from: every page is there already, nothing changes.
    const auto before = dump(raw());
    // Every page of the file already exists here, so all 200 are counted as already there and the
    // dump must not change.
    EXPECT_EQ(importInto(*state.AlbumConnection, first), "Imported 0 pages into 0 albums; 200 were already there.");
    EXPECT_EQ(dump(raw()), before);
}

// The bookmark format has no ids, flags or expiry, so only the columns it carries are compared
// after the round trip.
TEST_F(AlbumTransferTest, BookmarkFileKeepsEveryAddressTitleAndDate) {
    fillHostileStore(*state.AlbumConnection);
    const std::string html = file("bookmarks.html");
    exportAlbumsToFile(*state.AlbumConnection, {html, AlbumFileFormat::Bookmarks}, {}, progress);
    const std::string text = readFile(html);
    EXPECT_TRUE(text.starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"));
    // Titles containing markup must be escaped in the file, so no raw script tag and no injected
    // live link may appear.
    EXPECT_EQ(text.find("<script"), std::string::npos);
    EXPECT_EQ(text.find("HREF=\"https://evil.example/\""), std::string::npos);

    auto copy = emptyStore("copy.db");
    EXPECT_EQ(importInto(*copy, html), "Imported 200 pages into 20 albums.");
    // Rows are joined to album names and ordered by text, because the copy may give albums and
    // pages different ids.
    const std::string query =
        "SELECT c.Description, p.Description, p.Url_Description, p.File_Title, p.Created_Date, p.Status "
        "FROM FvPages p JOIN FvCategory c ON c.ID = p.Category_ID ORDER BY c.Description, p.Description";
    EXPECT_EQ(raw().rows(query), RawDb(file("copy.db")).rows(query));
}

TEST_F(AlbumTransferTest, ChosenAlbumsAloneAreExported) {
    fillHostileStore(*state.AlbumConnection);
    const std::string path = file("two.json");
    // Ids 10 and 17 are the second and third albums filled, with ten pages each, so 20 pages in 2
    // albums.
    EXPECT_EQ(exportAlbumsToFile(*state.AlbumConnection, {path, AlbumFileFormat::Json}, {10, 17}, progress),
              "Exported 20 pages in 2 albums to " + path + ".");
}

// Imports real browser exports into a store that already holds album 4 with one page. New albums
// take ids from 5 upward, and each is named by its folder path joined with " / ". Page ids restart
// at 1 in every album. The row in album 5 shows that album 4's page with the same address does not
// stop a copy from being filed in another album. The empty folder still becomes album 8, which
// counts among the 5 albums.
TEST_F(AlbumTransferTest, BrowserExportsImportIntoTheirFolders) {
    // An album that already holds one of the pages.
    state.AlbumConnection->execute("INSERT INTO FvCategory(ID, Description, Status) VALUES(4, 'Other Bookmarks', 'E')");
    state.AlbumConnection->execute(
        "INSERT INTO FvPages (ID, Description, Url_Description, Category_ID, Status) "
        "VALUES(9, 'https://www.example.org/', 'www.example.org/', 4, 'E')");

    EXPECT_EQ(importInto(*state.AlbumConnection, fixture("chromium.html")),
              "Imported 5 pages into 5 albums; 1 was already there.");
    EXPECT_EQ(importInto(*state.AlbumConnection, fixture("firefox.html")),
              "Imported 4 pages into 3 albums; 1 was already there; 1 entry without an address was skipped.");

    // Converts whole seconds since the epoch into the store's date text, the form in which the
    // fixture dates are expected.
    const auto date = [](std::int64_t s) {
        return AlbumStore::dateText(std::chrono::system_clock::time_point(std::chrono::seconds(s)));
    };
    EXPECT_EQ(raw().rows("SELECT ID, Description, Status, is_video, is_picture, Is_Content FROM FvCategory ORDER BY ID"),
              (std::vector<std::string>{"4|Other Bookmarks|E|0|0|0", "5|Bookmarks bar|E|0|0|0",
                                        "6|Bookmarks bar / Travel / Italy|E|0|0|0", "7|Bookmarks bar / Travel|E|0|0|0",
                                        "8|Bookmarks bar / Empty folder|E|0|0|0", "9|Other bookmarks|E|0|0|0",
                                        "10|Bookmarks Menu|E|0|0|0", "11|Mozilla Firefox|E|0|0|0",
                                        "12|Bookmarks Toolbar|E|0|0|0"}));
    EXPECT_EQ(raw().rows("SELECT Category_ID, ID, Description, Url_Description, File_Title, Status, Created_Date, "
                         "Expiry_Date, Page_Type FROM FvPages ORDER BY Category_ID, ID"),
              (std::vector<std::string>{
                  "4|9|https://www.example.org/|www.example.org/|NULL|E|NULL|NULL|NULL",
                  "5|1|https://www.example.org/|www.example.org/|Example & Co|E|" + date(1700000100) + "|NULL|",
                  "6|1|https://roma.example.it/colosseo?lang=en&view=1|roma.example.it/colosseo?lang=en&view=1|"
                  "Colosseo \u2013 \"Roma\"|E|" + date(1700000201) + "|NULL|",
                  "6|2|https://venezia.example.it/|venezia.example.it/|Venezia <canali>|E|" + date(1700000202) + "|NULL|",
                  "7|1|https://travel.example.com/|travel.example.com/|It's travel|E|" + date(1700000203) + "|NULL|",
                  "9|1|https://news.example.net/|news.example.net/|News|E|" + date(1700000600) + "|NULL|",
                  "10|1|https://www.mozilla.org/en-US/firefox/central/|www.mozilla.org/en-US/firefox/central/|"
                  "Getting Started|E|" + date(1700001000) + "|NULL|",
                  "11|1|https://support.mozilla.org/en-US/products/firefox|support.mozilla.org/en-US/products/firefox|"
                  "Get Help|E|" + date(1700001002) + "|NULL|",
                  "11|2|https://www.mozilla.org/en-US/about/|www.mozilla.org/en-US/about/|About Us|E|" +
                      date(1700001003) + "|NULL|",
                  "12|1|https://www.example.org/ünïcode?q=日本|www.example.org/ünïcode?q=日本|שלום 🌍 world|E|" +
                      date(1700001006) + "|NULL|",
              }));
}

// Four bad inputs: bookmark HTML cut just before a known title, JSON cut in half, an ordinary HTML
// page without the bookmark header, and a path that does not exist. Each must throw a Failure
// whose text starts with the expected message. The JSON message is matched only as a prefix
// because the line number depends on where the cut falls.
TEST_F(AlbumTransferTest, ABrokenFileSaysWhyAndChangesNothing) {
    fillHostileStore(*state.AlbumConnection);
    const std::string chromium = readFile(fixture("chromium.html"));
    writeFile(file("cut.html"), chromium.substr(0, chromium.find("News again")));
    exportAlbumsToFile(*state.AlbumConnection, {file("whole.json"), AlbumFileFormat::Json}, {}, progress);
    const std::string json = readFile(file("whole.json"));
    writeFile(file("cut.json"), json.substr(0, json.size() / 2));
    writeFile(file("page.html"), "<!DOCTYPE html><html><body>Hello</body></html>");

    const struct {
        std::string path;
        std::string message;
    } cases[] = {
        {file("cut.html"), "The bookmark file cannot be read at line 28: a link is not closed (the file may be cut "
                           "off). Nothing was imported."},
        {file("cut.json"), "The album file is not valid JSON at line "},
        {file("page.html"), "The file " + file("page.html") +
                                " is neither a bookmark file (it does not start with <!DOCTYPE "
                                "NETSCAPE-Bookmark-file-1>) nor Tessaly's album file (JSON). Nothing was imported."},
        {file("missing.html"), "The file " + file("missing.html") + " cannot be read: No such file or directory."},
    };
    // A single snapshot taken before the loop means a partial write left by any case would show up
    // in every later comparison.
    const auto before = dump(raw());
    for (const auto& c : cases) {
        try {
            importInto(*state.AlbumConnection, c.path);
            ADD_FAILURE() << "imported " << c.path;
        } catch (const Failure& failure) {
            EXPECT_TRUE(failure.description().starts_with(c.message)) << failure.description();
        }
        EXPECT_EQ(dump(raw()), before) << c.path;
    }
}

TEST_F(AlbumTransferTest, NewIdsFollowTheStoresRuleAndAFailureHalfwayChangesNothing) {
    // Every album id but 5 is taken: the first new album gets 5, the next finds none.
    RawDb db = raw();
    // The recursive query numbers 1 to 32767 and skips 5, filling every other id up to 32767, the
    // largest value a 16-bit album id can hold. exec returns an empty string on success.
    ASSERT_EQ(db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 32767) "
                      "INSERT INTO FvCategory(ID, Description, Status) SELECT i, 'Album ' || i, 'E' FROM n WHERE i <> 5"),
              "");
    writeFile(file("one.html"),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>New</H3>\n<DL><p>\n"
              "<DT><A HREF=\"https://a.example/\">A</A>\n</DL><p>\n</DL><p>\n");
    EXPECT_EQ(importInto(*state.AlbumConnection, file("one.html")), "Imported 1 page into 1 album.");
    EXPECT_EQ(db.rows("SELECT ID FROM FvCategory WHERE Description = 'New'"), std::vector<std::string>{"5"});

    // Pages go into an existing album first; the new album after them finds no id left.
    writeFile(file("two.html"),
              "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>Album 7</H3>\n<DL><p>\n"
              "<DT><A HREF=\"https://b.example/\">B</A>\n</DL><p>\n<DT><H3>Newer</H3>\n<DL><p>\n"
              "<DT><A HREF=\"https://c.example/\">C</A>\n</DL><p>\n</DL><p>\n");
    // In two.html the page goes into the existing "Album 7" before "Newer" needs an id. An
    // unchanged dump shows that the test expects that earlier insert to be undone as well.
    const auto before = dump(raw());
    try {
        importInto(*state.AlbumConnection, file("two.html"));
        ADD_FAILURE() << "imported with no album id left";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.description(), kNoAlbumIdLeft);
    }
    EXPECT_EQ(dump(raw()), before);
}

// The command line, end to end, on real SQLite files and without a display.
class AlbumTransferProgram : public AlbumTransferTest {
protected:
    // Removing DISPLAY and WAYLAND_DISPLAY leaves the program no display to reach. Removing
    // TESSALY_ALBUM_DB makes the --album-db argument the only way to choose the database. Returns
    // the exit code; a program still running after 60 seconds fails the expectation.
    int run(const QStringList& args, QString* out = nullptr, QString* err = nullptr) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        env.remove("TESSALY_ALBUM_DB");
        p.setProcessEnvironment(env);
        p.start(TESSALY_PROGRAM, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
        if (err) *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitCode();
    }
};

TEST_F(AlbumTransferProgram, ExportsAndImportsWithoutADisplay) {
    fillHostileStore(*state.AlbumConnection);
    // Closes this process's connection so that only the child program works on the database file.
    state.AlbumConnection.reset();
    const QString db = QString::fromStdString(path);
    const QString json = QString::fromStdString(file("cli.json"));
    const QString html = QString::fromStdString(file("cli.html"));
    QString out, err;
    // Both "--opt=value" and "--opt value" forms are used. No format is named, so the checks below
    // confirm that the .json path receives JSON and the .html path a bookmark file.
    EXPECT_EQ(run({"--album-db=" + db, "--export-albums", json}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out, "Exported 200 pages in 20 albums to " + json + ".\n");
    EXPECT_EQ(run({"--album-db", db, "--export-albums=" + html}, &out), 0);
    EXPECT_TRUE(readFile(html.toStdString()).starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>"));
    EXPECT_EQ(readFile(json.toStdString()).find("{\"format\": \"Tessaly albums\""), 0u);

    const QString copy = QString::fromStdString(file("copy.db"));
    EXPECT_EQ(run({"--album-db=" + copy, "--import-albums=" + json}, &out, &err), 0) << err.toStdString();
    EXPECT_EQ(out, "Imported 200 pages into 20 albums.\n");
    EXPECT_EQ(dump(raw()), dump(RawDb(copy.toStdString())));
    // The bookmark file holds the same 200 pages the JSON import just added, so nothing new is
    // filed.
    EXPECT_EQ(run({"--album-db=" + copy, "--import-albums=" + html}, &out), 0);
    EXPECT_EQ(out, "Imported 0 pages into 0 albums; 200 were already there.\n");

    // A broken file: a message, status 2, and the albums as they were.
    const std::string chromium = readFile(fixture("chromium.html"));
    // Dropping the last 20 bytes cuts the file short, so the program must report it on standard
    // error, print nothing on standard output and exit with status 2.
    writeFile(file("cut.html"), chromium.substr(0, chromium.size() - 20));
    const auto before = dump(RawDb(copy.toStdString()));
    EXPECT_EQ(run({"--album-db=" + copy, "--import-albums=" + QString::fromStdString(file("cut.html"))}, &out, &err), 2);
    EXPECT_TRUE(out.isEmpty());
    EXPECT_TRUE(err.startsWith("tessaly: The bookmark file cannot be read at line ")) << err.toStdString();
    EXPECT_EQ(dump(RawDb(copy.toStdString())), before);

    // The option's value is needed, as for every option.
    EXPECT_EQ(run({"--import-albums"}, &out, &err), 2);
    EXPECT_TRUE(err.contains("--import-albums")) << err.toStdString();
}

}  // namespace
}  // namespace tessaly
