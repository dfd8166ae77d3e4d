/*
 * Connects the album store to a PostgreSQL server while accepting the SQL written for the SQLite
 * file. Each statement goes through run, which first checks or restores the link and sends values
 * as text parameters. It also adds NULLS FIRST to a trailing ORDER BY of plain names and renumbers
 * '?' marks as $1, $2. Failures become db::DbError, carrying the SQLSTATE as a number and with the
 * password scrubbed out. open copies every row into a RowsRecordset, and execute tracks whether a
 * transaction is open, which decides whether a lost link may be re-established silently. BEGIN
 * IMMEDIATE becomes BEGIN plus an advisory lock, so writers take turns.
 */
#include "postgres/PostgresConnection.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>

#include "logging/Logging.h"
#include "postgres/LibPq.h"
#include "shared/DbError.h"
#include "shared/RowsRecordset.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

// The numbers of the two connection failures: SQLSTATE 08001 (no connection could be made) and
// 08006 (the connection broke).
constexpr long kCannotConnect = 8001;
constexpr long kConnectionLost = 8006;

// The advisory lock every writing transaction of the album store takes first (the text "Tess").
constexpr const char* kWritersLock = "SELECT pg_advisory_xact_lock(1415930739)";

// Type numbers of the server's built-in types that read back as numbers.
constexpr Oid kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700;

// Strips leading and trailing whitespace as std::isspace sees it; an all-blank text becomes empty.
std::string trimmed(std::string text) {
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    text.erase(text.begin(), std::find_if(text.begin(), text.end(), notBlank));
    text.erase(std::find_if(text.rbegin(), text.rend(), notBlank).base(), text.end());
    return text;
}

// libpq's message in one line: its line breaks and tabs become blanks.
std::string oneLine(const char* message) {
    // Runs of whitespace collapse into one blank, and blanks at either end are dropped: "FATAL:
    // no\n  such db\n" gives "FATAL: no such db". A null message gives an empty text.
    std::string out;
    bool blank = false;
    for (const char* p = message ? message : ""; *p; ++p) {
        if (*p == '\n' || *p == '\t' || *p == '\r' || *p == ' ') {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += *p;
    }
    return out;
}

// Removes every occurrence of the password from a text (libpq does not put it in its messages;
// this keeps it so should a server echo it).
std::string scrubbed(std::string text, const std::string& password) {
    // A password of fewer than three characters is not replaced; each longer match becomes "***",
    // and the search resumes where the replacement begins.
    if (password.size() < 3) return text;
    for (auto at = text.find(password); at != std::string::npos; at = text.find(password, at))
        text.replace(at, password.size(), "***");
    return text;
}

// Converts one cell from libpq's text form. SQL NULL becomes monostate, and booleans become 1 or
// 0. Integer types become int64 and float types double. Every other type stays text, taking the
// length libpq reports.
db::Value fieldValue(const PGresult* result, int row, int column) {
    if (libPq().PQgetisnull(result, row, column)) return std::monostate{};
    const char* text = libPq().PQgetvalue(result, row, column);
    const std::size_t length = static_cast<std::size_t>(libPq().PQgetlength(result, row, column));
    switch (libPq().PQftype(result, column)) {
        case kBool:
            // In text results the server writes booleans as 't' or 'f'.
            return std::int64_t{text[0] == 't' ? 1 : 0};
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid:
            return static_cast<std::int64_t>(std::strtoll(text, nullptr, 10));
        case kNumeric: {
            // A whole number that fits reads as one; any other as a double.
            char* end = nullptr;
            errno = 0;
            // "42" reads as 42. "4.5" stops at '.', leaving end short of the terminator, so it
            // reads as 4.5. A whole number past the int64 range sets errno to ERANGE and also
            // falls through to strtod.
            const long long whole = std::strtoll(text, &end, 10);
            if (errno == 0 && end && *end == '\0') return static_cast<std::int64_t>(whole);
            return std::strtod(text, nullptr);
        }
        case kFloat4:
        case kFloat8:
            return std::strtod(text, nullptr);
        default:
            return std::string(text, length);
    }
}

// Matches only these two words with a single blank between them, ignoring case and surrounding
// whitespace.
bool isBeginImmediate(const std::string& sql) {
    return text::equalsNoCase(trimmed(sql), "BEGIN IMMEDIATE");
}

// True when the trimmed statement begins with `word`, ignoring case, and the next character is not
// a letter. "BEGIN;" and "begin transaction" match "BEGIN", while "BEGINS" does not.
bool startsWord(const std::string& sql, const char* word) {
    const std::string t = trimmed(sql);
    const std::string w(word);
    return t.size() >= w.size() && text::equalsNoCase(t.substr(0, w.size()), w) &&
           (t.size() == w.size() || !std::isalpha(static_cast<unsigned char>(t[w.size()])));
}

}  // namespace

// Owns one PGresult and clears it when destroyed. It is move-only, so a moved-from Result holds
// null and only the last holder clears the result.
struct PostgresConnection::Result {
    PGresult* result = nullptr;
    explicit Result(PGresult* r) : result(r) {}
    Result(Result&& other) noexcept : result(other.result) { other.result = nullptr; }
    Result& operator=(Result&&) = delete;
    ~Result() { libPq().PQclear(result); }
};

// The prefix test is case-sensitive and is made after trimming blanks.
bool isPostgresAddress(const std::string& place) {
    const std::string t = trimmed(place);
    return t.rfind("postgresql://", 0) == 0 || t.rfind("postgres://", 0) == 0;
}

std::string withoutPassword(const std::string& place) {
    if (!isPostgresAddress(place)) return place;
    const std::size_t start = place.find("://") + 3;
    std::string out = place.substr(0, start);
    std::size_t at = start;
    // The user information ends at the first '@' before any '/', as libpq reads it; the password
    // is what follows its first ':'.
    std::size_t scan = start;
    while (scan < place.size() && place[scan] != '@' && place[scan] != '/') ++scan;
    if (scan < place.size() && place[scan] == '@') {
        const std::string user = place.substr(start, scan - start);
        out += user.substr(0, user.find(':'));
        at = scan;
    }
    // The query search starts after the user information, so a '?' inside that part is not taken
    // as the start of the query.
    const std::size_t query = place.find('?', at);
    out += place.substr(at, query == std::string::npos ? std::string::npos : query - at);
    if (query == std::string::npos) return out;
    std::string kept;
    std::size_t from = query + 1;
    // Each '&'-separated pair is kept unless its key names the password, and pairs with an empty
    // key are dropped. When nothing is left, the '?' is dropped as well.
    while (from <= place.size()) {
        std::size_t end = place.find('&', from);
        if (end == std::string::npos) end = place.size();
        const std::string pair = place.substr(from, end - from);
        const std::string key = pair.substr(0, pair.find('='));
        if (!key.empty() && key != "password" && key != "%70assword") kept += (kept.empty() ? "" : "&") + pair;
        from = end + 1;
    }
    if (!kept.empty()) out += "?" + kept;
    return out;
}

// Replaces each '?' outside quoted text with $1, $2, ... in order of appearance, as libpq numbers
// its parameters. "a = ? AND b = '?' AND c = ?" gives "a = $1 AND b = '?' AND c = $2".
std::string numberedPlaceholders(const std::string& sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int next = 0;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote closes and opens again
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '?') {
            out += "$" + std::to_string(++next);
        } else {
            out += c;
        }
    }
    return out;
}

// SQLite sorts NULLs first in ascending order, while PostgreSQL sorts them last. So a trailing
// ORDER BY of plain names gets NULLS FIRST after each name: "ORDER BY a, t.b" becomes "ORDER BY a
// NULLS FIRST, t.b NULLS FIRST". A tail holding DESC, ASC, LIMIT or an expression fails the
// pattern, and the statement is left as it is.
std::string sqliteNullOrder(const std::string& sql) {
    // The last ORDER BY outside quoted text, followed only by plain column names.
    std::size_t at = std::string::npos;
    char quote = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (i + 8 <= sql.size() && text::equalsNoCase(sql.substr(i, 8), "ORDER BY") &&
                   (i == 0 || std::isspace(static_cast<unsigned char>(sql[i - 1])))) {
            // Each later match replaces an earlier one, so only the last ORDER BY counts. It must
            // be written with one blank, and it must start the text or follow whitespace.
            at = i + 8;
        }
    }
    if (at == std::string::npos) return sql;
    // Static, so each pattern is compiled once.
    static const std::regex names(R"(^\s+[A-Za-z_][A-Za-z0-9_.]*(\s*,\s*[A-Za-z_][A-Za-z0-9_.]*)*\s*$)");
    static const std::regex name(R"([A-Za-z_][A-Za-z0-9_.]*)");
    const std::string tail = sql.substr(at);
    if (!std::regex_match(tail, names)) return sql;
    return sql.substr(0, at) + std::regex_replace(tail, name, "$& NULLS FIRST");
}

// createTables checks for exactly these entries by their lowercase names and compares the count
// found with this list's size. A table or index added here therefore needs its name added to that
// check as well.
const std::vector<std::string>& postgresAlbumSchema() {
    // The same tables, columns and keys as the SQLite file. Text is compared and ordered in the
    // "C" collation (byte order), as SQLite does, so "Order By Description" lists alike.
    static const std::vector<std::string> schema = {
        "CREATE TABLE IF NOT EXISTS FvCategory ("
        "ID BIGINT PRIMARY KEY, Description TEXT COLLATE \"C\", Status TEXT COLLATE \"C\", "
        "is_video BOOLEAN NOT NULL DEFAULT FALSE, is_picture BOOLEAN NOT NULL DEFAULT FALSE, "
        "Is_Content BOOLEAN NOT NULL DEFAULT FALSE)",
        "CREATE INDEX IF NOT EXISTS FvCategory_Description ON FvCategory (Description NULLS FIRST)",
        "CREATE TABLE IF NOT EXISTS FvPages ("
        "ID BIGINT NOT NULL, Description TEXT COLLATE \"C\", Url_Description TEXT COLLATE \"C\", "
        "File_Title TEXT COLLATE \"C\", Category_ID BIGINT NOT NULL, Status TEXT COLLATE \"C\", "
        "Created_Date TEXT COLLATE \"C\", Expiry_Date TEXT COLLATE \"C\", Page_Type TEXT COLLATE \"C\", "
        "PRIMARY KEY (Category_ID, ID))",
        "CREATE INDEX IF NOT EXISTS FvPages_Url ON FvPages (Url_Description, Category_ID)",
        "CREATE INDEX IF NOT EXISTS FvPages_Description ON FvPages (Description, Category_ID)",
        "CREATE TABLE IF NOT EXISTS ImageList (Image_url TEXT COLLATE \"C\")",
    };
    return schema;
}

// Keeps the password parsed from the URI so later messages can be scrubbed of it. If parsing
// fails, m_password stays empty and scrubbing changes nothing.
PostgresConnection::PostgresConnection(pg_conn* conn, std::string uri, Options options)
    : m_conn(conn), m_uri(std::move(uri)), m_shown(withoutPassword(m_uri)), m_options(options) {
    char* error = nullptr;
    if (PQconninfoOption* parsed = libPq().PQconninfoParse(m_uri.c_str(), &error)) {
        for (PQconninfoOption* o = parsed; o->keyword; ++o)
            if (std::string(o->keyword) == "password" && o->val) m_password = o->val;
        libPq().PQconninfoFree(parsed);
    }
    libPq().PQfreemem(error);
}

std::shared_ptr<PostgresConnection> PostgresConnection::connect(const std::string& uri, Options options) {
    const std::string place = trimmed(uri);
    const std::string shown = withoutPassword(place);
    // Defaults first, so that the URI's own settings (expanded in dbname's place) win; the
    // encoding comes last, as the program's text is UTF-8.
    const std::string timeout = std::to_string(options.connectTimeout.count());
    const std::string lock = "-c lock_timeout=" + std::to_string(options.lockTimeout.count());
    const char* keywords[] = {"connect_timeout",  "keepalives_idle",  "keepalives_interval",
                              "keepalives_count", "application_name", "options",
                              "dbname",           "client_encoding",  nullptr};
    // Each keyword pairs with the value at the same index, and both arrays end in null. The final
    // argument 1 to PQconnectdbParams expands the URI given as dbname.
    const char* values[] = {timeout.c_str(), "30", "10", "3", "tessaly", lock.c_str(), place.c_str(), "UTF8", nullptr};
    // Loading the library first turns a missing libpq into a connection failure numbered 8001 that
    // names the place.
    try {
        libPq();
    } catch (const db::DbError& e) {
        throw db::DbError("The album database at " + shown + " cannot be reached: " + e.description(), kCannotConnect);
    }
    pg_conn* conn = libPq().PQconnectdbParams(keywords, values, 1);
    if (!conn)
        throw db::DbError("The album database at " + shown + " cannot be reached: out of memory.", kCannotConnect);
    // The object is built before the status check for two reasons. Its destructor finishes the
    // failed connection when the throw below leaves, and its parsed password can scrub the
    // message.
    std::shared_ptr<PostgresConnection> connection(new PostgresConnection(conn, place, options));
    if (libPq().PQstatus(conn) != CONNECTION_OK)
        throw db::DbError(
            scrubbed("The album database at " + shown + " cannot be reached: " + oneLine(libPq().PQerrorMessage(conn)),
                     connection->m_password),
            kCannotConnect);
    qCDebug(lcAlbums).noquote() << "album database connected:" << QString::fromStdString(shown);
    try {
        // A failure while creating the tables keeps its own number but reads as a failure to open.
        connection->createTables();
    } catch (const db::DbError& e) {
        throw db::DbError("The album database at " + shown + " could not be opened: " + e.description(), e.number());
    }
    return connection;
}

PostgresConnection::~PostgresConnection() {
    libPq().PQfinish(m_conn);
}

void PostgresConnection::createTables() {
    // Read first, so that a complete database is not written to (a person may only read it).
    std::string check =
        "SELECT COUNT(*) FROM (VALUES ('fvcategory'), ('fvcategory_description'), ('fvpages'), "
        "('fvpages_url'), ('fvpages_description'), ('imagelist')) AS n(name) "
        "WHERE to_regclass(n.name) IS NOT NULL";
    auto rs = open(check);
    // The six names are the schema's tables and indexes, lowercased as the server folds unquoted
    // names. When all six exist, nothing is created and nothing is written.
    if (db::toText(rs->field(0)) == std::to_string(postgresAlbumSchema().size())) return;
    // Two computers that start at once make the tables one after the other.
    execute("BEGIN IMMEDIATE");
    try {
        // Every statement uses IF NOT EXISTS, so the computer that gets the lock second runs them
        // without effect.
        for (const std::string& sql : postgresAlbumSchema()) execute(sql);
        execute("COMMIT");
    } catch (...) {
        // A failed rollback is swallowed, so the first error is the one rethrown.
        try {
            execute("ROLLBACK");
        } catch (const db::DbError&) {
        }
        throw;
    }
}

// Runs before each statement. It probes a connection that still looks sound, then reconnects one
// found broken, but only outside a transaction.
void PostgresConnection::ensureConnected() {
    if (libPq().PQstatus(m_conn) == CONNECTION_OK) {
        // A server that stopped or ended this session since the last statement has closed the
        // connection: the socket reads as ready. Reading it then shows the connection as broken.
        pollfd p{libPq().PQsocket(m_conn), POLLIN, 0};
        if (p.fd >= 0 && ::poll(&p, 1, 0) > 0) {
            // Notifications read along the way are freed, as nothing here listens for them.
            libPq().PQconsumeInput(m_conn);
            while (PGnotify* n = libPq().PQnotifies(m_conn)) libPq().PQfreemem(n);
        }
    }
    if (libPq().PQstatus(m_conn) == CONNECTION_OK) return;
    // Reconnecting mid-transaction would run the rest of the change without its earlier
    // statements, so the call fails instead.
    if (m_inTransaction)
        throw db::DbError("The connection to the album database at " + m_shown +
                              " was lost during a change; the change was not saved.",
                          kConnectionLost);
    qCDebug(lcAlbums).noquote() << "album database: connecting again to" << QString::fromStdString(m_shown);
    // PQreset reconnects with the parameters the connection was first made with.
    libPq().PQreset(m_conn);
    if (libPq().PQstatus(m_conn) != CONNECTION_OK)
        throw db::DbError(scrubbed("The album database at " + m_shown +
                                       " cannot be reached: " + oneLine(libPq().PQerrorMessage(m_conn)),
                                   m_password),
                          kCannotConnect);
}

PostgresConnection::Result PostgresConnection::run(const std::string& sql, const std::vector<db::Value>& params) {
    // A transaction the server already ended with the connection needs no rollback.
    if (startsWord(sql, "ROLLBACK") && libPq().PQstatus(m_conn) != CONNECTION_OK) {
        m_inTransaction = false;
        return Result(nullptr);
    }
    ensureConnected();
    std::vector<std::string> texts;
    texts.reserve(params.size());
    std::vector<const char*> values;
    values.reserve(params.size());
    // A null value goes as a null pointer, which libpq sends as SQL NULL; every other value goes
    // as text.
    for (const db::Value& v : params) {
        if (db::isNull(v)) {
            texts.emplace_back();
            values.push_back(nullptr);
            continue;
        }
        if (const auto* d = std::get_if<double>(&v)) {
            char buffer[40];
            // %.17g prints enough digits for the double to read back exactly.
            std::snprintf(buffer, sizeof buffer, "%.17g", *d);
            texts.emplace_back(buffer);
        } else {
            texts.push_back(db::toText(v));
            // The server's text holds no zero byte; cut short, the value would be stored changed.
            if (texts.back().find('\0') != std::string::npos)
                throw db::DbError("A text holds a zero byte, which the album database on the server cannot store.");
        }
        values.push_back(nullptr);
    }
    // Pointers into texts are taken only once it has stopped growing. texts has one entry per
    // parameter, empty for nulls, so the indices line up.
    for (std::size_t i = 0; i < params.size(); ++i)
        if (!db::isNull(params[i])) values[i] = texts[i].c_str();
    // The values' types are left to the server, which takes each from where it stands, as the
    // SQLite file takes them by the column's affinity.
    const std::string text = numberedPlaceholders(sqliteNullOrder(sql));
    // Null types let the server infer each one. Null lengths and formats mean text parameters, and
    // the final 0 asks for text results, which fieldValue parses.
    Result r(libPq().PQexecParams(m_conn, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                                  nullptr, nullptr, 0));
    const ExecStatusType status = r.result ? libPq().PQresultStatus(r.result) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
    // A failure with the connection down is reported as lost (8006). The transaction flag is
    // cleared, since the server has ended that transaction.
    if (libPq().PQstatus(m_conn) != CONNECTION_OK) {
        const bool during = m_inTransaction;
        m_inTransaction = false;
        throw db::DbError(scrubbed("The connection to the album database at " + m_shown + " was lost" +
                                       (during ? " during a change; the change was not saved" : "") + ": " +
                                       oneLine(libPq().PQerrorMessage(m_conn)),
                                   m_password),
                          kConnectionLost);
    }
    const char* primary = r.result ? libPq().PQresultErrorField(r.result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    const char* state = r.result ? libPq().PQresultErrorField(r.result, PG_DIAG_SQLSTATE) : nullptr;
    // The SQLSTATE becomes the error number only when it is all digits: "23505" gives 23505, and
    // "42P01" gives 0.
    long number = 0;
    if (state && std::all_of(state, state + std::strlen(state), [](unsigned char c) { return std::isdigit(c); }))
        number = std::strtol(state, nullptr, 10);
    // The server's primary message is preferred; without a result, libpq's connection message is
    // used.
    throw db::DbError(scrubbed(primary ? primary : oneLine(libPq().PQerrorMessage(m_conn)), m_password), number);
}

// The cursor, lock and option arguments are ignored. Every row is read into memory at once, with
// names and values copied out before the Result clears.
std::unique_ptr<db::Recordset> PostgresConnection::open(const std::string& sql, const std::vector<db::Value>& params,
                                                        int /*cursorType*/, int /*lockType*/, int /*options*/) {
    qCDebug(lcAlbums).noquote() << "query:" << QString::fromStdString(sql);
    Result r = run(sql, params);
    const int columns = libPq().PQnfields(r.result);
    const int count = libPq().PQntuples(r.result);
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(columns));
    for (int i = 0; i < columns; ++i) names.emplace_back(libPq().PQfname(r.result, i));
    std::vector<std::vector<db::Value>> rows;
    rows.reserve(static_cast<std::size_t>(count));
    for (int row = 0; row < count; ++row) {
        std::vector<db::Value> values;
        values.reserve(static_cast<std::size_t>(columns));
        for (int i = 0; i < columns; ++i) values.push_back(fieldValue(r.result, row, i));
        rows.push_back(std::move(values));
    }
    return std::make_unique<db::RowsRecordset>(std::move(names), std::move(rows));
}

void PostgresConnection::execute(const std::string& sql, const std::vector<db::Value>& params, int /*options*/) {
    qCDebug(lcAlbums).noquote() << "statement:" << QString::fromStdString(sql);
    // SQLite's BEGIN IMMEDIATE becomes BEGIN plus the advisory lock, which the server holds until
    // COMMIT or ROLLBACK. Writing transactions from every computer therefore take turns.
    if (isBeginImmediate(sql)) {
        run("BEGIN", {});
        m_inTransaction = true;
        try {
            // If taking the lock fails, for instance after lock_timeout, the transaction just
            // opened is rolled back, so the connection is not left inside it.
            run(kWritersLock, {});
        } catch (...) {
            try {
                run("ROLLBACK", {});
            } catch (const db::DbError&) {
            }
            m_inTransaction = false;
            throw;
        }
        return;
    }
    run(sql, params);
    // The flag follows the statement's first word once it has run. A failing statement throws
    // before this point, so the flag stays as it was.
    if (startsWord(sql, "BEGIN") || startsWord(sql, "START")) m_inTransaction = true;
    if (startsWord(sql, "COMMIT") || startsWord(sql, "ROLLBACK") || startsWord(sql, "END")) m_inTransaction = false;
}

}  // namespace tessaly
