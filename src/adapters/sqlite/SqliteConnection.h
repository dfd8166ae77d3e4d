#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/Database.h"

struct sqlite3;

namespace tessaly {

// The album database as a SQLite file behind core's connection interface.
//
// Queries stream their rows: the recordset steps the statement once per moveNext, so each row is
// read once, front to back. Every SQLite error becomes a db::DbError carrying SQLite's extended
// result code as its number and, as its description, the reason in plain words with the file's
// name and what to do (plainAlbumDatabaseFailure). A file deleted or moved while open is a
// db::DbFileGone, found before each statement outside a transaction.
class SqliteConnection : public db::Connection {
public:
    struct Options {
        // Open without write access (for a file the person may only read).
        bool readOnly = false;
        // How long a statement waits for another process's lock before it fails with
        // "database is locked". Another Tessaly holds a lock for milliseconds; the bound keeps a
        // stuck holder from freezing the window (the add window may try an insert three times).
        std::chrono::milliseconds busyTimeout = std::chrono::seconds(1);
    };

    // Opens the file, creating it and its folder when they are missing, and creates the album
    // tables and their indexes on first use. Throws db::DbError when the file cannot be opened or
    // the tables cannot be created.
    static std::shared_ptr<SqliteConnection> openFile(const std::string& path, Options options);
    static std::shared_ptr<SqliteConnection> openFile(const std::string& path) { return openFile(path, Options{}); }
    ~SqliteConnection() override;

    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    std::unique_ptr<db::Recordset> open(const std::string& sql, const std::vector<db::Value>& params = {},
                                        int cursorType = db::adOpenKeyset, int lockType = db::adLockOptimistic,
                                        int options = db::adCmdText) override;
    void execute(const std::string& sql, const std::vector<db::Value>& params = {},
                 int options = db::adOptionUnspecified) override;

    const std::string& path() const { return m_path; }
    // Whether the file is still where it was opened (not deleted, moved or replaced).
    bool fileInPlace();
    sqlite3* handle() const { return m_db; }

private:
    SqliteConnection(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}
    void createTables();
    // Commits go to a write-ahead log, flushed to the disk at each commit.
    void useWriteAheadLog(int busyTimeoutMs);
    // Throws db::DbFileGone when, between transactions, the file is no longer where it was opened:
    // SQLite would go on reading the old file and refuse every write.
    void checkFileInPlace();

    sqlite3* m_db;
    std::string m_path;
};

// The reason of a SQLite failure in plain words, naming the file and what to do; for errors with
// no plain reading (a statement the tables do not fit, say) SQLite's own message.
std::string plainAlbumDatabaseFailure(const std::string& path, long number, const std::string& sqliteMessage);

// Checks the file at `path` quickly (SQLite's quick check). When it is damaged: the message that
// says so, listing the albums that can still be read. Nothing when it is sound, missing, or could
// not be checked for another reason (locked, say).
std::optional<std::string> albumDatabaseDamage(const std::string& path);

// Where the album database lives: the option's value when given, else the environment variable
// TESSALY_ALBUM_DB when set and not empty, else albums.db in the person's data folder
// (for instance ~/.local/share/Tessaly/albums.db).
std::string albumDatabasePath(const std::string& optionValue);

// The statements that create the album tables, in order; each is a no-op when its table or index
// exists. Page ids repeat across albums: FvPages is keyed by (Category_ID, ID).
const std::vector<std::string>& albumSchema();

}  // namespace tessaly
