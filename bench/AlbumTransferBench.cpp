// Export and import of 100,000 filed pages in 100 albums, against the least the database must do.
//
//   export/select   exporting every album to a file (bookmark file, JSON) over reading every column
//                   of the same pages with one SELECT on the SQLite C API               (at most 2.0)
//   import/insert   importing that file into an empty album database over inserting the same
//                   albums and pages with prepared statements in one transaction       (at most 2.0)
//
// Each ratio is taken over pairs timed one right after the other (the order alternating), and
// printed as the median with the smallest and largest pair.

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "album_store/AlbumStore.h"
#include "album_store/AlbumTransfer.h"
#include "sqlite/SqliteConnection.h"

using namespace tessaly;
using Steady = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

// Albums 1 to 100 receive the pages round-robin, so each album holds 1,000 pages.
constexpr int kAlbums = 100;
constexpr int kPages = 100000;
constexpr int kPairs = 7;
// Both ratios are judged against this limit, on the median of the seven pairs (index 3 of the
// sorted ratios).
constexpr double kLimit = 2.0;

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

double secondsSince(Steady::time_point start) {
    return std::chrono::duration<double>(Steady::now() - start).count();
}

struct Page {
    int id, album;
    std::string name, url, title, created;
};

// The pages as the benchmark files them: realistic addresses and titles.
std::vector<Page> makePages() {
    std::vector<Page> pages;
    pages.reserve(kPages);
    for (int i = 0; i < kPages; ++i) {
        const int album = i % kAlbums + 1;
        const std::string url = "www.example.org/albums/" + std::to_string(album) + "/page-" + std::to_string(i) +
                                ".html?ref=bench&lang=en";
        // Page i gets ID i / 100 + 1 within album i % 100 + 1. The title holds a double quote, an
        // ampersand and angle brackets, characters that JSON or HTML text have to escape.
        pages.push_back({i / kAlbums + 1, album, "https://" + url, url,
                         "Page " + std::to_string(i) + " of the \"bench\" album & its <notes>",
                         "2026-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1) + " 10:00:00"});
    }
    return pages;
}

// An empty album database, made as the program makes it.
std::string emptyDatabase(const fs::path& folder, const std::string& name) {
    const std::string path = (folder / name).string();
    fs::remove(path);
    // A leftover journal from an earlier run is removed along with the file, so every import
    // starts from an empty database.
    fs::remove(path + "-journal");
    { auto created = SqliteConnection::openFile(path); }
    return path;
}

// Inserts the albums and pages with prepared statements in one transaction: the least an import
// must do. Returns seconds.
double insertRaw(const std::string& path, const std::vector<Page>& pages) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // Only the statements are timed, from BEGIN to COMMIT; opening and closing the database are
    // not.
    const auto start = Steady::now();
    check(sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db);
    sqlite3_stmt* album = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO FvCategory(ID, Description, Status, is_video, is_picture, Is_Content) "
                             "VALUES(?,?,'E',0,0,0)",
                             -1, &album, nullptr),
          db);
    for (int a = 1; a <= kAlbums; ++a) {
        const std::string name = "Album " + std::to_string(a);
        sqlite3_bind_int(album, 1, a);
        sqlite3_bind_text(album, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        check(sqlite3_step(album), db);
        sqlite3_reset(album);
    }
    sqlite3_finalize(album);
    sqlite3_stmt* insert = nullptr;
    check(sqlite3_prepare_v2(db,
                             "INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, Status, "
                             "Created_Date, Expiry_Date, Page_Type) VALUES(?,?,?,?,?,'E',?,NULL,'')",
                             -1, &insert, nullptr),
          db);
    for (const Page& p : pages) {
        sqlite3_bind_int(insert, 1, p.id);
        // Binding without a copy holds because each Page's strings stay alive and unchanged until
        // the step and reset below; every column is rebound on the next row.
        sqlite3_bind_text(insert, 2, p.name.c_str(), static_cast<int>(p.name.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 3, p.url.c_str(), static_cast<int>(p.url.size()), SQLITE_STATIC);
        sqlite3_bind_text(insert, 4, p.title.c_str(), static_cast<int>(p.title.size()), SQLITE_STATIC);
        sqlite3_bind_int(insert, 5, p.album);
        sqlite3_bind_text(insert, 6, p.created.c_str(), static_cast<int>(p.created.size()), SQLITE_STATIC);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    const double seconds = secondsSince(start);
    sqlite3_close(db);
    return seconds;
}

// Reads every column of every page with one SELECT: the least an export must do. Returns seconds.
double selectRaw(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    const auto start = Steady::now();
    sqlite3_stmt* s = nullptr;
    check(sqlite3_prepare_v2(db,
                             "SELECT ID, Description, Url_Description, File_Title, Category_ID, Status, Created_Date, "
                             "Expiry_Date, Page_Type FROM FvPages ORDER BY Category_ID, ID",
                             -1, &s, nullptr),
          db);
    std::size_t bytes = 0;
    while (sqlite3_step(s) == SQLITE_ROW)
        for (int i = 0; i < 9; ++i) {
            // Asking for the text first makes the byte count the length of each value as text, so
            // every column is converted as an export would have to.
            sqlite3_column_text(s, i);
            bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, i));
        }
    sqlite3_finalize(s);
    const double seconds = secondsSince(start);
    sqlite3_close(db);
    // An empty table ends the run with status 3 rather than comparing exports against a read of
    // nothing.
    if (bytes == 0) std::exit(3);
    return seconds;
}

double exportFile(const std::string& db, const std::string& file, AlbumFileFormat format) {
    auto connection = SqliteConnection::openFile(db);
    SilentProgress progress;
    const auto start = Steady::now();
    // Only the export itself is timed; opening the connection comes before the clock starts.
    exportAlbumsToFile(*connection, {file, format}, {}, progress);
    return secondsSince(start);
}

double importFile(const std::string& db, const std::string& file) {
    auto connection = SqliteConnection::openFile(db);
    SilentProgress progress;
    const auto start = Steady::now();
    importAlbumsFromFile(*connection, file, progress, std::chrono::system_clock::now());
    return secondsSince(start);
}

void print(const char* what, const std::vector<double>& ratios) {
    const Summary s = summarize(ratios);
    std::printf("  %-34s median %5.2f  (min %5.2f, max %5.2f; limit %.2f) %s\n", what, s.median, s.min, s.max, kLimit,
                s.median <= kLimit ? "ok" : "OVER");
}

}  // namespace

int main() {
    const fs::path folder = fs::temp_directory_path() / "tessaly-bench-transfer";
    fs::create_directories(folder);
    const std::vector<Page> pages = makePages();
    const std::string source = emptyDatabase(folder, "source.db");
    // The source database is filled once, untimed, and both export formats read it in every pair.
    insertRaw(source, pages);
    const std::string json = (folder / "albums.json").string();
    const std::string html = (folder / "albums.html").string();

    std::printf("%d pages in %d albums\n", kPages, kAlbums);
    std::vector<double> exportJson, exportHtml, importJson, importHtml;
    for (int pair = 0; pair < kPairs; ++pair) {
        // Even pairs run the reference first and odd pairs the work first; each ratio is work time
        // over reference time.
        const bool rawFirst = pair % 2 == 0;
        auto ratio = [rawFirst](auto work, auto reference) {
            double w = 0, r = 0;
            if (rawFirst) {
                r = reference();
                w = work();
            } else {
                w = work();
                r = reference();
            }
            return w / r;
        };
        // The exports must run before the imports in each pair: the import lines read the JSON and
        // bookmark files these two calls have just written.
        exportJson.push_back(ratio([&] { return exportFile(source, json, AlbumFileFormat::Json); },
                                   [&] { return selectRaw(source); }));
        exportHtml.push_back(ratio([&] { return exportFile(source, html, AlbumFileFormat::Bookmarks); },
                                   [&] { return selectRaw(source); }));
        // Each import and each reference insert gets a freshly emptied database, so neither adds
        // to pages left from an earlier pair.
        importJson.push_back(ratio([&] { return importFile(emptyDatabase(folder, "a.db"), json); },
                                   [&] { return insertRaw(emptyDatabase(folder, "b.db"), pages); }));
        importHtml.push_back(ratio([&] { return importFile(emptyDatabase(folder, "a.db"), html); },
                                   [&] { return insertRaw(emptyDatabase(folder, "b.db"), pages); }));
    }
    print("export JSON / one SELECT", exportJson);
    print("export bookmark file / one SELECT", exportHtml);
    print("import JSON / prepared inserts", importJson);
    print("import bookmark file / prepared inserts", importHtml);
    fs::remove_all(folder);
    return 0;
}
