#include "sqlite/SqliteConnection.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "logging/Logging.h"
#include "shared/DbError.h"

namespace tessaly {
namespace {

// The texts of the two recordset errors that are not SQLite's own.
constexpr const char* kNoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
    "record.";
constexpr long kNoCurrentRecordNumber = 3021;
constexpr const char* kNoSuchField =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";
constexpr long kNoSuchFieldNumber = 3265;

[[noreturn]] void fail(sqlite3* db, int code) {
    throw db::DbError(db ? sqlite3_errmsg(db) : sqlite3_errstr(code), db ? sqlite3_extended_errcode(db) : code);
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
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

// A recordset holding the rows of one query. The rows are read once, front to back, while the
// recordset opens, so that no statement stays active: a recordset left open (as the existence
// checks leave theirs) holds no lock on the file.
class SqliteRecordset : public db::Recordset {
public:
    SqliteRecordset(std::vector<std::string> names, std::vector<std::vector<db::Value>> rows)
        : m_names(std::move(names)), m_rows(std::move(rows)) {}

    bool eof() const override { return m_at >= m_rows.size(); }
    // Nothing moves backwards, so the cursor is before the first row only when there is none.
    bool bof() const override { return m_rows.empty(); }

    db::Value field(const std::string& name) const override {
        for (std::size_t i = 0; i < m_names.size(); ++i)
            if (equalsNoCase(m_names[i], name)) return field(static_cast<int>(i));
        throw db::DbError(kNoSuchField, kNoSuchFieldNumber);
    }

    db::Value field(int position) const override {
        if (position < 0 || static_cast<std::size_t>(position) >= m_names.size())
            throw db::DbError(kNoSuchField, kNoSuchFieldNumber);
        if (eof()) throw db::DbError(kNoCurrentRecord, kNoCurrentRecordNumber);
        return m_rows[m_at][static_cast<std::size_t>(position)];
    }

    void moveNext() override {
        if (eof()) throw db::DbError(kNoCurrentRecord, kNoCurrentRecordNumber);
        ++m_at;
    }

private:
    std::vector<std::string> m_names;
    std::vector<std::vector<db::Value>> m_rows;
    std::size_t m_at = 0;
};

}  // namespace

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
        throw db::DbError("The album database " + path + " could not be opened: " + message + ".", number);
    }
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, static_cast<int>(options.busyTimeout.count()));
    std::shared_ptr<SqliteConnection> connection(new SqliteConnection(db, path));
    qCDebug(lcAlbums) << "album database opened:" << QString::fromStdString(path) << (options.readOnly ? "(read only)" : "");
    try {
        connection->createTables();
    } catch (const db::DbError& e) {
        throw db::DbError("The album database " + path + " could not be opened: " + e.description(), e.number());
    }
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

std::unique_ptr<db::Recordset> SqliteConnection::open(const std::string& sql, const std::vector<db::Value>& params,
                                                      int /*cursorType*/, int /*lockType*/, int /*options*/) {
    // The cursor, lock and option values ask for a scrollable, updatable cursor on command text;
    // every query of the program reads forward only, which the rows read up front give.
    qCDebug(lcAlbums).noquote() << "query:" << QString::fromStdString(sql);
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
    return std::make_unique<SqliteRecordset>(std::move(names), std::move(rows));
}

void SqliteConnection::execute(const std::string& sql, const std::vector<db::Value>& params, int /*options*/) {
    qCDebug(lcAlbums).noquote() << "statement:" << QString::fromStdString(sql);
    Statement stmt(m_db, sql);
    stmt.bind(params);
    while (stmt.step()) {
    }
}

}  // namespace tessaly
