// The album store on a PostgreSQL server on loopback, against a reference:
//
//   filing    filing one page (duplicate check, then the writers' lock, page id lookup and insert
//             in one transaction) through the album store, over the same statements sent through
//             libpq directly                                                      (at most 1.5)
//   windows   opening the add window (its album list) and reading an album's 1,000 pages for the
//             album page, with 100,000 pages filed, on the server over the same on the SQLite
//             file                                                                (at most 1.5)
//
// Each ratio is taken over interleaved pairs (the order within a pair alternates), and printed as
// min / median / max. The benchmark starts its own server with tests/postgres/postgres-server.sh
// (as "nobody" when run as root) and stops it at the end.

#include <libpq-fe.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchFigures.h"
#include "album_store/AlbumStore.h"
#include "album_store/AlbumWindowLogic.h"
#include "postgres/PostgresConnection.h"
#include "sqlite/SqliteConnection.h"

using namespace tessaly;
using Steady = std::chrono::steady_clock;

namespace {

// Each filing round cycles its pages over albums 1 to 100 with i % kAlbums + 1, and timeWindows
// reads album i % 100 + 1 and expects 100 albums in the add window's list.
constexpr int kAlbums = 100;
// Fifteen pairs give fifteen ratios; summarize takes index 15 / 2 = 7 of the sorted list, the
// eighth smallest, as the median.
constexpr int kPairs = 15;

class SilentPrompts : public Prompts {
public:
    // Any message box ends the run with status 2, so a filing or window opening that would have
    // shown a message is never timed as if it had succeeded.
    MsgAnswer messageBox(const std::string& text, const std::string&, MsgIcon, MsgButtons) override {
        std::fprintf(stderr, "unexpected message: %s\n", text.c_str());
        std::exit(2);
    }
    std::string inputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    std::optional<std::string> saveFileName(const std::string&, const std::string&, const std::string&) override {
        return std::nullopt;
    }
};

class NoShell : public ShellOpener {
public:
    bool open(const std::string&) override { return true; }
};

class NoView : public AlbumWindowView {
public:
    void refresh() override {}
    void closeView() override {}
};

// Returns only the first line of the file, or an empty string when the file cannot be read.
std::string readLine(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// A non-zero status from the shell, including a failed server start or stop, ends the benchmark
// with status 1.
void run(const std::string& command) {
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
}

// Returns the result unchanged when the command or query succeeded; the caller still has to
// PQclear it.
PGresult* must(PGconn* conn, PGresult* r) {
    const auto status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        std::fprintf(stderr, "libpq: %s\n", PQerrorMessage(conn));
        std::exit(1);
    }
    return r;
}

void exec(PGconn* conn, const std::string& sql) {
    PQclear(must(conn, PQexec(conn, sql.c_str())));
}

// The filing as the add window runs it, through the album store.
struct StoreFiler {
    SharedState state;
    SilentPrompts prompts;
    AlbumStore store{state, prompts};
    explicit StoreFiler(std::shared_ptr<db::Connection> connection) {
        state.AlbumConnection = std::move(connection);
        state.PageFileTitle = "";
    }
    void file(int album, const std::string& url) {
        state.PageAddress = url;
        state.PageFileName = "http://" + url;
        if (store.PageExistsByUrl(album) || !store.InsertPage(album, AlbumType::Pictures, false, {})) std::exit(2);
    }
};

// The same statements through libpq: one PQexecParams each, values bound.
struct RawFiler {
    PGconn* conn;
    explicit RawFiler(PGconn* c) : conn(c) {}
    // Null parameter types let the server infer them, and null lengths and formats send every
    // value as text; the result comes back in text form (last argument 0).
    PGresult* params(const std::string& sql, std::vector<const char*> values) {
        return must(conn, PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                       nullptr, nullptr, 0));
    }
    void file(int album, const std::string& url) {
        const std::string id = std::to_string(album);
        PGresult* r =
            params("SELECT * FROM FvPages  WHERE URL_Description = $1 AND Category_ID = " + id + " AND Status = 'E'",
                   {url.c_str()});
        // The duplicate check ends the run with status 2 if the page is already filed, as the
        // store side does.
        const bool found = PQntuples(r) > 0;
        PQclear(r);
        if (found) std::exit(2);
        PQclear(params("BEGIN", {}));
        // A transaction-level advisory lock acts as the writers' lock, so concurrent filers would
        // serialize the id lookup and insert; it is released by the COMMIT below.
        PQclear(params("SELECT pg_advisory_xact_lock(1415930739)", {}));
        r = params("SELECT MAX(ID) FROM FvPages WHERE Category_ID = " + id, {});
        // MAX over an album with no pages is NULL, which libpq returns as an empty string; atol
        // then gives 0 and the first page gets ID 1. With the seeded data each album holds IDs 1
        // to 1000, so the first new page gets 1001.
        const long next = std::atol(PQgetvalue(r, 0, 0)) + 1;
        PQclear(r);
        const std::string name = "http://" + url;
        PQclear(
            params("INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, "
                   "Status,Created_Date,Expiry_Date,Page_Type) VALUES(" +
                       std::to_string(next) + ",$1,$2,$3," + id + ",'E','" +
                       AlbumStore::dateText(std::chrono::system_clock::now()) + "', Null, 'I')",
                   {name.c_str(), url.c_str(), ""}));
        PQclear(params("COMMIT", {}));
    }
};

template <typename Filer>
double timeFilings(Filer& filer, PGconn* admin, int count, int round) {
    const auto start = Steady::now();
    for (int i = 0; i < count; ++i) {
        const int album = i % kAlbums + 1;
        // The round number in the address keeps the warm-up rounds (-1, -2) and each pair's pages
        // apart, and the index keeps every filing within a round distinct.
        filer.file(album, "www.example.org/" + std::to_string(album) + "/new-" + std::to_string(round) + "-" +
                              std::to_string(i) + ".html");
    }
    // The clock is read before the DELETE, so the cleanup is not counted.
    const double us = std::chrono::duration<double, std::micro>(Steady::now() - start).count() / count;
    // Removing the new pages restores the 100,000 seeded pages before the next batch. Store and
    // raw use the same pair number and so the same addresses; without this, the second side's
    // duplicate check would find the first side's pages and exit.
    exec(admin, "DELETE FROM FvPages WHERE Url_Description LIKE '%/new-%'");
    return us;
}

// Opening the add window and reading the pages of one album for the album page, in microseconds.
double timeWindows(std::shared_ptr<db::Connection> connection, int times) {
    SharedState state;
    SilentPrompts prompts;
    NoShell shell;
    NoView view;
    state.AlbumConnection = std::move(connection);
    state.PageAddress = "www.example.org/page.html";
    AlbumStore store(state, prompts);
    const auto start = Steady::now();
    std::size_t seen = 0;
    for (int i = 0; i < times; ++i) {
        AlbumWindowLogic add(AlbumWindowMode::Add, AlbumWindowServices{state, prompts, shell}, view);
        add.Form_Load();
        seen += add.entries().size();
        seen += store.albumPageAddresses(static_cast<std::int16_t>(i % kAlbums + 1)).size();
    }
    // Each opening should yield 1,100 rows: the 100 albums of the add window plus one album's
    // 1,000 pages (100,000 pages spread evenly over 100 albums). With 5 openings that makes 5,500;
    // any other count means the two sides read different data, so the run stops.
    if (seen != static_cast<std::size_t>(times) * (kAlbums + 1000)) {
        std::fprintf(stderr, "unexpected rows: %zu\n", seen);
        std::exit(2);
    }
    return std::chrono::duration<double, std::micro>(Steady::now() - start).count() / times;
}

void print(const char* what, std::vector<double> ratios, double limit) {
    const Summary s = summarize(std::move(ratios));
    std::printf("  %-52s min %5.2f  median %5.2f  max %5.2f  (limit %.2f) %s\n", what, s.min, s.median, s.max, limit,
                s.median <= limit ? "ok" : "OVER");
}

}  // namespace

int main() {
    // The process id in the folder name keeps concurrent runs from sharing a server folder.
    const auto folder = std::filesystem::temp_directory_path() / ("tessaly-bench-pg-" + std::to_string(::getpid()));
    const std::string info = (folder / "server").string();
    std::filesystem::create_directories(folder);
    run("bash '" TESSALY_PG_SCRIPT "' start '" + info + "'");
    // libpq reads the password for every connection below from this file.
    setenv("PGPASSFILE", (info + "/passfile").c_str(), 1);
    const std::string server = readLine(info + "/url");
    const std::string uri = server + "/postgres";

    // 100,000 pages over 100 picture albums, on the server and in a file.
    auto pg = PostgresConnection::connect(uri);
    // A second, plain libpq connection seeds the tables and deletes the filed pages between
    // rounds, outside the connections being timed.
    PGconn* admin = PQconnectdb(uri.c_str());
    exec(admin,
         "INSERT INTO FvCategory SELECT a, 'Album ' || a, 'E', false, true, false FROM generate_series(1, 100) a");
    // Page i gets album i % 100 + 1 and ID i / 100 + 1: i = 0 is ID 1 in album 1, and i = 199 is
    // ID 2 in album 100.
    exec(admin,
         "INSERT INTO FvPages SELECT i / 100 + 1, 'http://www.example.org/p' || i || '.html', "
         "'www.example.org/p' || i || '.html', '', i % 100 + 1, 'E', '2026-01-01 10:00:00', NULL, 'I' "
         "FROM generate_series(0, 99999) i");
    // Gathering statistics after the bulk insert lets the server plan the timed queries for
    // 100,000 rows.
    exec(admin, "VACUUM ANALYZE");
    const std::string file = (folder / "albums.db").string();
    auto sqlite = SqliteConnection::openFile(file);
    // sqlite3_exec runs the statements one after another, so the file receives the same albums and
    // pages as the server, built in one transaction and then analyzed.
    sqlite3_exec(sqlite->handle(),
                 "BEGIN; WITH RECURSIVE n(a) AS (SELECT 1 UNION ALL SELECT a + 1 FROM n WHERE a < 100) "
                 "INSERT INTO FvCategory SELECT a, 'Album ' || a, 'E', false, true, false FROM n; "
                 "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999) "
                 "INSERT INTO FvPages SELECT i / 100 + 1, 'http://www.example.org/p' || i || '.html', "
                 "'www.example.org/p' || i || '.html', '', i % 100 + 1, 'E', '2026-01-01 10:00:00', NULL, 'I' FROM n; "
                 "COMMIT; ANALYZE;",
                 nullptr, nullptr, nullptr);

    std::printf("The album store on PostgreSQL (loopback, fsync off) with 100,000 pages filed; %d pairs:\n", kPairs);
    StoreFiler store(pg);
    PGconn* direct = PQconnectdb(uri.c_str());
    RawFiler raw(direct);
    std::vector<double> filing, windows;
    constexpr int kFilings = 100, kOpenings = 5;
    // Warm-up batches of 20 under their own round numbers are timed but not recorded.
    timeFilings(store, admin, 20, -1);  // warm both up
    timeFilings(raw, admin, 20, -2);
    for (int pair = 0; pair < kPairs; ++pair) {
        double s = 0, r = 0;
        // Odd pairs time libpq first and even pairs the store first, so neither side always runs
        // second.
        if (pair % 2) {
            r = timeFilings(raw, admin, kFilings, pair);
            s = timeFilings(store, admin, kFilings, pair);
        } else {
            s = timeFilings(store, admin, kFilings, pair);
            r = timeFilings(raw, admin, kFilings, pair);
        }
        filing.push_back(s / r);
        double p = 0, q = 0;
        if (pair % 2) {
            q = timeWindows(sqlite, kOpenings);
            p = timeWindows(pg, kOpenings);
        } else {
            p = timeWindows(pg, kOpenings);
            q = timeWindows(sqlite, kOpenings);
        }
        windows.push_back(p / q);
        if (pair == 0)
            std::printf(
                "  first pair: filing %.0f us (store) / %.0f us (libpq); windows %.0f us (server) / %.0f us "
                "(file)\n",
                s, r, p, q);
    }
    print("filing a page: store over libpq", filing, 1.5);
    print("add window and an album's pages: server over file", windows, 1.5);

    PQfinish(direct);
    PQfinish(admin);
    // The store's connection is released before the server is stopped.
    pg.reset();
    run("bash '" TESSALY_PG_SCRIPT "' stop '" + info + "'");
    std::filesystem::remove_all(folder);
    return 0;
}
