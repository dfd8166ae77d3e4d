// Filing one page in an album (duplicate check, then page id lookup and insert in one transaction) with 1,000 and with
// 100,000 pages already filed, through the album store and through the SQLite C API directly.
//
// Prints the cost per filing and two ratios with their limits:
//   large/small   filing with 100,000 pages over filing with 1,000 pages     (at most 2.0)
//   store/raw     the album store over the same statements on the C API     (at most 1.3)
// once with the database as the program opens it (every insert is committed to disk), and once
// with synchronous writes off, which shows the cost of the statements themselves.

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "album_store/AlbumStore.h"
#include "sqlite/SqliteConnection.h"

using namespace tessaly;
using Steady = std::chrono::steady_clock;

namespace {

constexpr int kAlbums = 50;
constexpr int kRounds = 7;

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
        if (fast) sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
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

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const std::string& small, const std::string& large, bool fast, int count) {
    std::vector<double> storeSmall, storeLarge, rawSmall, rawLarge;
    StoreFiler ss(small, fast), sl(large, fast);
    RawFiler rs(small, fast), rl(large, fast);
    // Rounds interleave the four cases, so a slow moment of a shared machine falls on all alike.
    for (int round = 0; round < kRounds; ++round) {
        storeSmall.push_back(timeFilings(ss, small, count, round));
        rawSmall.push_back(timeFilings(rs, small, count, round));
        storeLarge.push_back(timeFilings(sl, large, count, round));
        rawLarge.push_back(timeFilings(rl, large, count, round));
    }
    const double s1 = median(storeSmall), s2 = median(storeLarge), r1 = median(rawSmall), r2 = median(rawLarge);
    std::printf("%s\n", fast ? "synchronous writes off (the statements' own cost):"
                             : "as the program opens the file (each insert committed to disk):");
    std::printf("  store: %9.1f us per filing with 1,000 pages, %9.1f us with 100,000\n", s1, s2);
    std::printf("  raw:   %9.1f us per filing with 1,000 pages, %9.1f us with 100,000\n", r1, r2);
    std::printf("  large/small (store)        %5.2f  (limit 2.00) %s\n", s2 / s1, s2 / s1 <= 2.0 ? "ok" : "OVER");
    std::printf("  store/raw with 1,000 pages %5.2f  (limit 1.30) %s\n", s1 / r1, s1 / r1 <= 1.3 ? "ok" : "OVER");
    std::printf("  store/raw with 100,000     %5.2f  (limit 1.30) %s\n", s2 / r2, s2 / r2 <= 1.3 ? "ok" : "OVER");
}

}  // namespace

int main() {
    const auto folder = std::filesystem::temp_directory_path() / "tessaly-bench-albums";
    std::filesystem::create_directories(folder);
    const std::string small = makeDatabase(folder, 1000);
    const std::string large = makeDatabase(folder, 100000);
    run(small, large, false, 40);
    run(small, large, true, 400);
    std::filesystem::remove_all(folder);
    return 0;
}
