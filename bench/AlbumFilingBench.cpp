// Filing one page in an album (duplicate check, then page id lookup and insert in one transaction) with 1,000 and with
// 100,000 pages already filed, through the album store and through the SQLite C API directly.
//
// Prints the cost per filing and two ratios with their limits:
//   large/small   filing with 100,000 pages over filing with 1,000 pages     (at most 2.0)
//   store/raw     the album store over the same statements on the C API     (at most 1.3)
// once with the database as the program opens it (write-ahead log, flushed to the disk at every
// commit, so each filing waits for one flush), and once with synchronous writes off, which shows
// the cost of the statements themselves. The C API side opens the file with the same journal mode
// and synchronous setting as the store, so both sides wait for the same flushes.
// Each round times the four cases one after the other, after one round of warm-up that is not
// counted (caches, the files' first pages); a ratio is taken within each round, so that a slow
// moment of a shared machine falls on both of its sides, and min, median and max of the rounds'
// ratios are printed. The limits are judged on the median.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "album_store/AlbumStore.h"
#include "sqlite/SqliteConnection.h"

using namespace tessaly;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kAlbums = 50;
constexpr int kRounds = 9;

class SilentPrompts : public Prompts {
public:
    MsgAnswer messageBox(const std::string& text, const std::string&, MsgIcon, MsgButtons) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        return MsgAnswer::Ok;
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

void check(int rc, sqlite3* db) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
        std::fprintf(stderr, "sqlite: %s\n", sqlite3_errmsg(db));
        std::exit(1);
    }
}

std::string address(int album, int n) {
    return "www.example.org/albums/" + std::to_string(album) + "/page-" + std::to_string(n) + ".html";
}

// A database file holding `pages` pages spread over kAlbums picture albums.
std::string makeDatabase(const std::filesystem::path& folder, int pages) {
    const std::string path = (folder / ("albums-" + std::to_string(pages) + ".db")).string();
    std::filesystem::remove(path);
    { auto created = SqliteConnection::openFile(path); }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    for (int a = 1; a <= kAlbums; ++a) {
        const std::string sql = "INSERT INTO FvCategory VALUES(" + std::to_string(a) + ", 'Album " + std::to_string(a) +
                                "', 'E', false, true, false)";
        check(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), db);
    }
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO FvPages VALUES(?, ?, ?, '', ?, 'E', '2026-01-01 10:00:00', NULL, 'I')", -1,
                       &insert, nullptr);
    for (int i = 0; i < pages; ++i) {
        const int album = i % kAlbums + 1;
        const std::string url = address(album, i);
        const std::string name = "http://" + url;
        sqlite3_bind_int(insert, 1, i / kAlbums + 1);
        sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 4, album);
        check(sqlite3_step(insert), db);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
    return path;
}

// The filing through the album store, as the add window runs it.
struct StoreFiler {
    SharedState state;
    SilentPrompts prompts;
    AlbumStore store{state, prompts};
    explicit StoreFiler(const std::string& path, bool fast) {
        auto connection = SqliteConnection::openFile(path);
        if (fast) sqlite3_exec(connection->handle(), "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
        state.AlbumConnection = connection;
        state.PageFileTitle = "";
    }
    void file(int album, const std::string& url) {
        state.PageAddress = url;
        state.PageFileName = "http://" + url;
        if (store.PageExistsByUrl(album) || !store.InsertPage(album, AlbumType::Pictures, false, {})) std::exit(2);
    }
};

// The same three statements on the C API: prepared, bound, stepped and finalized each time.
struct RawFiler {
    sqlite3* db = nullptr;
    explicit RawFiler(const std::string& path, bool fast) {
        sqlite3_open(path.c_str(), &db);
        check(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), db);
        check(sqlite3_exec(db, fast ? "PRAGMA synchronous=OFF" : "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr),
              db);
    }
    ~RawFiler() { sqlite3_close(db); }
    void file(int album, const std::string& url) {
        const std::string id = std::to_string(album);
        sqlite3_stmt* s = nullptr;
        const std::string exists =
            "SELECT * FROM FvPages  WHERE URL_Description = ? AND Category_ID = " + id + " AND Status = 'E'";
        sqlite3_prepare_v2(db, exists.c_str(), -1, &s, nullptr);
        sqlite3_bind_text(s, 1, url.c_str(), -1, SQLITE_TRANSIENT);
        const bool found = sqlite3_step(s) == SQLITE_ROW;
        sqlite3_finalize(s);
        if (found) std::exit(2);
        // The store takes the writers' lock for the id lookup and the insert, as here.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        const std::string max = "SELECT MAX(ID) FROM FvPages WHERE Category_ID = " + id;
        sqlite3_prepare_v2(db, max.c_str(), -1, &s, nullptr);
        sqlite3_step(s);
        const int next = sqlite3_column_int(s, 0) + 1;
        sqlite3_finalize(s);
        const std::string insert =
            "INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, "
            "Status,Created_Date,Expiry_Date,Page_Type) VALUES(" +
            std::to_string(next) + ",?,?,?," + id + ",'E','" +
            AlbumStore::dateText(std::chrono::system_clock::now()) + "', Null, 'I')";
        sqlite3_prepare_v2(db, insert.c_str(), -1, &s, nullptr);
        const std::string name = "http://" + url;
        sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, url.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, "", -1, SQLITE_STATIC);
        check(sqlite3_step(s), db);
        sqlite3_finalize(s);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    }
};

void removeNewPages(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_exec(db, "DELETE FROM FvPages WHERE Url_Description LIKE '%/new-%'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// Microseconds per filing of `count` new pages.
template <typename Filer>
double timeFilings(Filer& filer, const std::string& path, int count, int round) {
    const auto start = Steady::now();
    for (int i = 0; i < count; ++i) {
        const int album = i % kAlbums + 1;
        filer.file(album, "www.example.org/albums/" + std::to_string(album) + "/new-" + std::to_string(round) + "-" +
                              std::to_string(i) + ".html");
    }
    const double us = std::chrono::duration<double, std::micro>(Steady::now() - start).count() / count;
    removeNewPages(path);
    return us;
}

void printRatio(const char* what, const std::vector<double>& ratios, double limit) {
    const Summary r = summarize(ratios);
    std::printf("  %-28s min %5.2f  median %5.2f  max %5.2f  (limit %.2f) %s\n", what, r.min, r.median, r.max, limit,
                r.median <= limit ? "ok" : "OVER");
}

void printCost(const char* what, const std::vector<double>& us) {
    const Summary c = summarize(us);
    std::printf("  %-28s min %9.1f  median %9.1f  max %9.1f us per filing\n", what, c.min, c.median, c.max);
}

void run(const std::string& small, const std::string& large, bool fast, int count) {
    std::vector<double> storeSmall, storeLarge, rawSmall, rawLarge;
    std::vector<double> largeOverSmall, storeOverRawSmall, storeOverRawLarge;
    StoreFiler ss(small, fast), sl(large, fast);
    RawFiler rs(small, fast), rl(large, fast);
    // Round 0 warms up and is not counted; the rounds interleave the four cases.
    for (int round = 0; round <= kRounds; ++round) {
        // Every other round the raw side goes first, so that neither side always follows the other.
        const bool rawFirst = round % 2 == 1;
        double s1 = 0, r1 = 0, s2 = 0, r2 = 0;
        if (rawFirst) r1 = timeFilings(rs, small, count, round);
        s1 = timeFilings(ss, small, count, round);
        if (!rawFirst) r1 = timeFilings(rs, small, count, round);
        if (rawFirst) r2 = timeFilings(rl, large, count, round);
        s2 = timeFilings(sl, large, count, round);
        if (!rawFirst) r2 = timeFilings(rl, large, count, round);
        if (round == 0) continue;
        storeSmall.push_back(s1);
        rawSmall.push_back(r1);
        storeLarge.push_back(s2);
        rawLarge.push_back(r2);
        largeOverSmall.push_back(s2 / s1);
        storeOverRawSmall.push_back(s1 / r1);
        storeOverRawLarge.push_back(s2 / r2);
    }
    std::printf("%s (%d rounds after one of warm-up, %d filings each)\n",
                fast ? "synchronous writes off (the statements' own cost)"
                     : "as the program opens the file (write-ahead log, flushed at each commit)",
                kRounds, count);
    printCost("store, 1,000 pages", storeSmall);
    printCost("store, 100,000 pages", storeLarge);
    printCost("raw, 1,000 pages", rawSmall);
    printCost("raw, 100,000 pages", rawLarge);
    printRatio("large/small (store)", largeOverSmall, 2.0);
    printRatio("store/raw with 1,000 pages", storeOverRawSmall, 1.3);
    printRatio("store/raw with 100,000", storeOverRawLarge, 1.3);
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "tessaly-bench-albums";
    std::filesystem::create_directories(folder);
    const std::string small = makeDatabase(folder, 1000);
    const std::string large = makeDatabase(folder, 100000);
    run(small, large, false, 200);
    run(small, large, true, 400);
    std::filesystem::remove_all(folder);
    return 0;
}
