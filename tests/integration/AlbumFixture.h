#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "album_store/AlbumStore.h"
#include "sqlite/SqliteConnection.h"
#include "support/TestDoubles.h"

namespace tessaly::test {

// A fixed moment, so the date columns can be compared.
inline std::chrono::system_clock::time_point fixedNow() {
    return std::chrono::system_clock::time_point(std::chrono::seconds(1'780'000'000));
}

// Runs statements on a file through its own SQLite connection, beside the program's.
class RawDb {
public:
    explicit RawDb(const std::string& path) { sqlite3_open(path.c_str(), &m_db); }
    ~RawDb() { sqlite3_close(m_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    // Runs one or more statements; returns SQLite's message, or empty text on success.
    std::string exec(const std::string& sql) {
        char* error = nullptr;
        sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error);
        std::string message = error ? error : "";
        sqlite3_free(error);
        return message;
    }

    // The rows of a query, each column as text ("NULL" for Null), joined with '|'.
    std::vector<std::string> rows(const std::string& sql) {
        std::vector<std::string> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << sqlite3_errmsg(m_db) << " in " << sql;
            return out;
        }
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
                if (i) row += '|';
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
                row += text ? text : "NULL";
            }
            out.push_back(row);
        }
        sqlite3_finalize(stmt);
        return out;
    }

private:
    sqlite3* m_db = nullptr;
};

// A fresh album database in a temporary folder, opened into the shared state.
class AlbumDbTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    std::string path;
    SharedState state;
    ScriptedPrompts prompts;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("data/albums.db").toStdString();
        state.AlbumConnection = SqliteConnection::openFile(path, shortWait());
    }

    static SqliteConnection::Options shortWait() {
        SqliteConnection::Options o;
        o.busyTimeout = std::chrono::milliseconds(50);
        return o;
    }

    // Reopens the file read-only: permissions alone do not stop root, so the connection is
    // also opened without write access.
    void reopenReadOnly() {
        state.AlbumRecordset.reset();
        state.AlbumConnection.reset();
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
        SqliteConnection::Options o = shortWait();
        o.readOnly = true;
        state.AlbumConnection = SqliteConnection::openFile(path, o);
    }

    RawDb raw() { return RawDb(path); }
};

}  // namespace tessaly::test
