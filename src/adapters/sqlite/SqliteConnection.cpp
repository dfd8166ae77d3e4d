#include "sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "logging/Logging.h"
#include "shared/DbError.h"
#include "shared/RowsRecordset.h"

namespace tessaly {
namespace {

// How the file is named in messages.
std::string fileLabel(const std::string& path) {
    return path.empty() || path == ":memory:" ? std::string("The album database")
                                              : "The album database " + path;
}

std::string goneText(const std::string& path) {
    return fileLabel(path) +
           " was deleted or moved while Tessaly was open, so nothing was done. Your next album action opens "
           "the file again, or makes a new, empty one there if it is still missing: to keep its albums, put "
           "the file back first.";
}

[[noreturn]] void fail(sqlite3* db, int code) {
    const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    const long number = db ? sqlite3_extended_errcode(db) : code;
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    const std::string path = name ? name : "";
    if (number == SQLITE_READONLY_DBMOVED) throw db::DbFileGone(goneText(path), number);
    throw db::DbError(plainAlbumDatabaseFailure(path, number, message), number);
}

// A prepared statement that finalizes itself.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : m_db(db) {
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, &tail);
        if (rc != SQLITE_OK) fail(db, rc);
        // One statement per call: trailing text would run unseen, so it is refused.
        const std::string rest(tail ? tail : "");
        if (std::any_of(rest.begin(), rest.end(), [](unsigned char c) { return !std::isspace(c) && c != ';'; })) {
            sqlite3_finalize(m_stmt);
            throw db::DbError("Characters found after end of SQL statement.", SQLITE_ERROR);
        }
        if (!m_stmt) throw db::DbError("The statement is empty.", SQLITE_ERROR);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const std::vector<db::Value>& params) {
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(m_stmt))
            throw db::DbError("The statement expects " + std::to_string(sqlite3_bind_parameter_count(m_stmt)) +
                                  " values but was given " + std::to_string(params.size()) + ".",
                              SQLITE_RANGE);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int at = static_cast<int>(i) + 1;
            int rc = SQLITE_OK;
            const db::Value& v = params[i];
            if (const auto* s = std::get_if<std::string>(&v))
                rc = sqlite3_bind_text(m_stmt, at, s->data(), static_cast<int>(s->size()), SQLITE_TRANSIENT);
            else if (const auto* n = std::get_if<std::int64_t>(&v))
                rc = sqlite3_bind_int64(m_stmt, at, *n);
            else if (const auto* d = std::get_if<double>(&v))
                rc = sqlite3_bind_double(m_stmt, at, *d);
            else
                rc = sqlite3_bind_null(m_stmt, at);
            if (rc != SQLITE_OK) fail(m_db, rc);
        }
    }

    // Steps once; true when a row is there, false when the statement is done.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        fail(m_db, rc);
    }

    sqlite3_stmt* get() const { return m_stmt; }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

db::Value columnValue(sqlite3_stmt* stmt, int i) {
    switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_INTEGER: return static_cast<std::int64_t>(sqlite3_column_int64(stmt, i));
        case SQLITE_FLOAT: return sqlite3_column_double(stmt, i);
        case SQLITE_NULL: return std::monostate{};
        default: {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_blob(stmt, i));
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        }
    }
}

}  // namespace

std::string plainAlbumDatabaseFailure(const std::string& path, long number, const std::string& sqliteMessage) {
    const std::string file = fileLabel(path);
    switch (number & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return file + " is in use by another program, which holds it locked, so nothing was changed. "
                          "Wait until that program is done with it (or close it), then try again.";
        case SQLITE_READONLY:
        case SQLITE_PERM:
            if (number == SQLITE_READONLY_DBMOVED) return goneText(path);
            return file + " can only be read: the file or its folder may not be written, so nothing was "
                          "changed. Allow writing to it, or start Tessaly with --album-db naming a file you "
                          "may write, then try again.";
        case SQLITE_FULL:
            return "The disk that holds " + (path.empty() ? std::string("the album database") : path) +
                   " is full, so nothing was changed. Free some space on it, then try again.";
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return file + " is damaged, so this could not be done. Keep a copy of the file, then move it "
                          "away: Tessaly makes a new, empty album database at its next start.";
        case SQLITE_IOERR:
            return file + " could not be read or written (the disk reported an error), so nothing was "
                          "changed. Check the disk, then try again.";
        case SQLITE_CANTOPEN:
            return file + " could not be opened: the file or its folder is missing and cannot be made, or "
                          "may not be read. Check the folder's permissions, or start Tessaly with --album-db "
                          "naming another file.";
        default:
            return sqliteMessage;
    }
}

const std::vector<std::string>& albumSchema() {
    // Flags are booleans (0 and 1; the statements write TRUE and FALSE). Dates are text. The album
    // id is the rowid, so MAX(ID) is read from the end of the table; pages are keyed by album and
    // id, which also serves "MAX(ID) ... WHERE Category_ID = n" and the album page's lookup.
    static const std::vector<std::string> schema = {
        "CREATE TABLE IF NOT EXISTS FvCategory ("
        "ID INTEGER PRIMARY KEY, Description TEXT, Status TEXT, "
        "is_video BOOLEAN NOT NULL DEFAULT FALSE, is_picture BOOLEAN NOT NULL DEFAULT FALSE, "
        "Is_Content BOOLEAN NOT NULL DEFAULT FALSE)",
        "CREATE INDEX IF NOT EXISTS FvCategory_Description ON FvCategory (Description)",
        "CREATE TABLE IF NOT EXISTS FvPages ("
        "ID INTEGER NOT NULL, Description TEXT, Url_Description TEXT, File_Title TEXT, "
        "Category_ID INTEGER NOT NULL, Status TEXT, Created_Date TEXT, Expiry_Date TEXT, Page_Type TEXT, "
        "PRIMARY KEY (Category_ID, ID))",
        "CREATE INDEX IF NOT EXISTS FvPages_Url ON FvPages (Url_Description, Category_ID)",
        "CREATE INDEX IF NOT EXISTS FvPages_Description ON FvPages (Description, Category_ID)",
        "CREATE TABLE IF NOT EXISTS ImageList (Image_url TEXT)",
    };
    return schema;
}

std::shared_ptr<SqliteConnection> SqliteConnection::openFile(const std::string& path, Options options) {
    if (!options.readOnly) {
        std::error_code ignored;
        const auto folder = std::filesystem::path(path).parent_path();
        if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    }
    sqlite3* db = nullptr;
    const int flags = options.readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const long number = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close(db);
        const std::string plain = plainAlbumDatabaseFailure(path, number, message);
        throw db::DbError(plain != message ? plain : "The album database " + path + " could not be opened: " + message + ".",
                          number);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
    std::shared_ptr<SqliteConnection> connection(new SqliteConnection(db, path));
    qCDebug(lcAlbums) << "album database opened:" << QString::fromStdString(path) << (options.readOnly ? "(read only)" : "");
    try {
        connection->createTables();
    } catch (const db::DbError& e) {
        // A reason in plain words names the file already; SQLite's own text is given with it.
        const bool plain = (e.number() & 0xff) != SQLITE_ERROR && e.description().starts_with("The ");
        throw db::DbError(plain ? e.description() : "The album database " + path + " could not be opened: " + e.description(),
                          e.number());
    }
    if (!options.readOnly) connection->useWriteAheadLog(static_cast<int>(options.busyTimeout.count()));
    return connection;
}

SqliteConnection::~SqliteConnection() { sqlite3_close_v2(m_db); }

void SqliteConnection::createTables() {
    // Read first, so that a complete database opened read-only is not written to.
    Statement count(m_db,
                    "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('FvCategory', 'FvCategory_Description', "
                    "'FvPages', 'FvPages_Url', 'FvPages_Description', 'ImageList')");
    count.step();
    if (sqlite3_column_int(count.get(), 0) == static_cast<int>(albumSchema().size())) return;
    execute("BEGIN IMMEDIATE");
    try {
        for (const std::string& sql : albumSchema()) execute(sql);
        execute("COMMIT");
    } catch (...) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

void SqliteConnection::useWriteAheadLog(int busyTimeoutMs) {
    // A rollback journal costs every filing a journal file made, flushed and deleted besides the
    // flush of the file itself; the write-ahead log appends the change to one file and flushes that
    // once. The flush stays on every commit (synchronous FULL), so a filed page is on the disk when
    // the filing returns, power cut or not. The mode is kept in the file; it cannot be changed while
    // another program holds the file, and then the file goes on with its journal as before (without
    // waiting for the other program: the album actions wait for it, if they must).
    char* error = nullptr;
    sqlite3_busy_timeout(m_db, 0);
    if (sqlite3_exec(m_db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &error) != SQLITE_OK) {
        qCInfo(lcAlbums) << "album database kept its rollback journal:" << (error ? error : "");
        sqlite3_free(error);
    }
    sqlite3_busy_timeout(m_db, busyTimeoutMs);
    sqlite3_exec(m_db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
}

void SqliteConnection::checkFileInPlace() {
    // Between transactions only: within one, the statements finish on the file they began on.
    if (!sqlite3_get_autocommit(m_db)) return;
    int moved = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) == SQLITE_OK && moved) {
        qCInfo(lcAlbums) << "album database deleted or moved:" << QString::fromStdString(m_path);
        throw db::DbFileGone(goneText(m_path), SQLITE_READONLY_DBMOVED);
    }
}

bool SqliteConnection::fileInPlace() {
    int moved = 0;
    return sqlite3_file_control(m_db, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK || !moved;
}

std::unique_ptr<db::Recordset> SqliteConnection::open(const std::string& sql, const std::vector<db::Value>& params,
                                                      int /*cursorType*/, int /*lockType*/, int /*options*/) {
    // The cursor, lock and option values ask for a scrollable, updatable cursor on command text;
    // every query of the program reads forward only, which the rows read up front give.
    qCDebug(lcAlbums).noquote() << "query:" << QString::fromStdString(sql);
    checkFileInPlace();
    Statement stmt(m_db, sql);
    stmt.bind(params);
    const int columns = sqlite3_column_count(stmt.get());
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) names.emplace_back(sqlite3_column_name(stmt.get(), i));
    std::vector<std::vector<db::Value>> rows;
    while (stmt.step()) {
        std::vector<db::Value> row;
        row.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) row.push_back(columnValue(stmt.get(), i));
        rows.push_back(std::move(row));
    }
    return std::make_unique<db::RowsRecordset>(std::move(names), std::move(rows));
}

void SqliteConnection::execute(const std::string& sql, const std::vector<db::Value>& params, int /*options*/) {
    qCDebug(lcAlbums).noquote() << "statement:" << QString::fromStdString(sql);
    checkFileInPlace();
    Statement stmt(m_db, sql);
    stmt.bind(params);
    while (stmt.step()) {
    }
}

std::optional<std::string> albumDatabaseDamage(const std::string& path) {
    if (path.empty() || !std::filesystem::exists(path)) return std::nullopt;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;  // not openable at all: the album actions say why
    }
    sqlite3_busy_timeout(db, 1000);
    std::vector<std::string> problems;
    bool checked = false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check(5)", -1, &stmt, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            if (line && std::string(line) != "ok") problems.emplace_back(line);
        }
        checked = rc == SQLITE_DONE;
        if (!checked) problems.emplace_back(sqlite3_errmsg(db));
    } else {
        problems.emplace_back(sqlite3_errmsg(db));
    }
    sqlite3_finalize(stmt);
    const int primary = sqlite3_errcode(db) & 0xff;
    if (problems.empty() || (!checked && primary != SQLITE_CORRUPT && primary != SQLITE_NOTADB)) {
        // Sound, or the check could not run (locked, say): nothing to say at the start.
        sqlite3_close(db);
        return std::nullopt;
    }
    // The albums that can still be read, row by row until the first that cannot.
    std::vector<std::string> albums;
    stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT ID, Description FROM FvCategory", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
            std::string text = name ? name : "";
            if (text.size() > 200) text = text.substr(0, 200) + "...";
            albums.push_back(std::move(text));
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    qCWarning(lcAlbums).noquote() << "album database damaged:" << QString::fromStdString(path) << "-"
                                  << QString::fromStdString(problems.front());
    std::string message = "The album database " + path +
                          " is damaged: some of its contents cannot be read, and album actions may fail.";
    if (albums.empty()) {
        message += " No album can be read from it.";
    } else {
        message += " These albums can still be read:";
        const std::size_t shown = std::min<std::size_t>(albums.size(), 20);
        for (std::size_t i = 0; i < shown; ++i) message += "\n  " + albums[i];
        if (albums.size() > shown) message += "\n  and " + std::to_string(albums.size() - shown) + " more";
        message += "\n";
    }
    message += " Keep a copy of the file; to start afresh, close Tessaly and move the file away, and Tessaly "
               "makes a new, empty album database at its next start.";
    return message;
}

}  // namespace tessaly
