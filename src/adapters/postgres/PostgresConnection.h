#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "shared/Database.h"

struct pg_conn;

namespace tessaly {

// The album database on a PostgreSQL server behind core's connection interface, through libpq.
//
// The server is named by a libpq connection URI (postgresql://USER@HOST:PORT/DATABASE?...); every
// setting of the URI (sslmode and the other TLS settings included) reaches libpq unchanged. The
// password comes from the URI, the libpq password file or PGPASSWORD, and never appears in a
// message or log line: the URI is shown without it.
//
// The statements are the album store's own: `?` placeholders become $1, $2, ... and every value
// is bound, never written into the text. Booleans read back as the numbers 0 and 1 and whole
// numbers as 64-bit integers, and Null sorts first, as the SQLite file gives them. "BEGIN IMMEDIATE" (a transaction
// that holds the writers' lock from its start) becomes a transaction that first takes the album store's
// transaction-scoped advisory lock, so two computers that file at the same moment take turns: each reads the largest id
// and inserts its row before the other reads.
//
// A server that is down or goes away fails the statement with one clear DbError; the next
// statement outside a transaction connects again.
class PostgresConnection : public db::Connection {
public:
    struct Options {
        // How long connecting may take before it fails (the URI's connect_timeout wins).
        std::chrono::seconds connectTimeout = std::chrono::seconds(10);
        // How long a statement waits for a lock (the writers' lock included) before it fails.
        std::chrono::milliseconds lockTimeout = std::chrono::seconds(15);
    };

    // Connects and creates the album tables and their indexes when they are missing. Throws
    // db::DbError with the reason (the URI shown without its password).
    static std::shared_ptr<PostgresConnection> connect(const std::string& uri, Options options);
    static std::shared_ptr<PostgresConnection> connect(const std::string& uri) { return connect(uri, Options{}); }
    ~PostgresConnection() override;

    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    std::unique_ptr<db::Recordset> open(const std::string& sql, const std::vector<db::Value>& params = {},
                                        int cursorType = db::adOpenKeyset, int lockType = db::adLockOptimistic,
                                        int options = db::adCmdText) override;
    void execute(const std::string& sql, const std::vector<db::Value>& params = {},
                 int options = db::adOptionUnspecified) override;

    // The URI without its password, as messages show it.
    const std::string& shownAddress() const { return m_shown; }
    pg_conn* handle() const { return m_conn; }

private:
    PostgresConnection(pg_conn* conn, std::string uri, Options options);
    void createTables();
    // Connects again when the server closed the connection since the last statement.
    void ensureConnected();
    // Runs one statement; the result (rows or none) is handed to `read`. Throws DbError.
    struct Result;
    Result run(const std::string& sql, const std::vector<db::Value>& params);

    pg_conn* m_conn;
    std::string m_uri;
    std::string m_shown;
    std::string m_password;
    Options m_options;
    bool m_inTransaction = false;
};

// Whether the album database's place is a PostgreSQL connection URI (postgresql:// or
// postgres://) rather than a file path.
bool isPostgresAddress(const std::string& place);

// The URI without a password: neither the user-information part's nor a `password` parameter's.
// Anything that is not such a URI comes back unchanged.
std::string withoutPassword(const std::string& place);

// The statement with its `?` placeholders numbered $1, $2, ... in order; a `?` inside quoted text
// or a quoted name stays as it is.
std::string numberedPlaceholders(const std::string& sql);

// The statement with NULLS FIRST after each column of a closing "ORDER BY name, ..." list, so that
// Null sorts before every value, as in SQLite (the server puts it last). Any other statement
// comes back unchanged.
std::string sqliteNullOrder(const std::string& sql);

// The album tables and indexes on the server: the SQLite file's tables with the same columns,
// whole numbers as BIGINT, flags as BOOLEAN and text compared and ordered byte by byte, as SQLite
// does.
const std::vector<std::string>& postgresAlbumSchema();

}  // namespace tessaly
