#pragma once

// The album database of the fuzz targets: one in-memory SQLite database per process, opened and
// given its tables once, and emptied before each input. Opening a database and creating its tables
// costs far more than an input's own work, so each input starts from the same empty tables
// without paying for it.
//
// SQLite itself is not under test (it is the system's library, built without the sanitizers), so
// its memory comes from the C library directly rather than through AddressSanitizer's allocator,
// whose filling and quarantine of SQLite's many small blocks otherwise took most of each input's
// time. Everything the program's own code allocates stays checked.

#include <sqlite3.h>

#include <cstddef>
#include <cstring>
#include <memory>

#include "FuzzSupport.h"
#include "sqlite/SqliteConnection.h"

extern "C" {
// The C library's own allocator, beneath the sanitizer's interceptors.
void* __libc_malloc(std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace tessaly::fuzz {

namespace sqlite_memory {
// Each block carries its size in front of it, as SQLite asks for the size of a block.
constexpr std::size_t kHeader = 16;
inline void* allocate(int n) {
    auto* p = static_cast<unsigned char*>(__libc_malloc(static_cast<std::size_t>(n) + kHeader));
    if (!p) return nullptr;
    std::memcpy(p, &n, sizeof n);
    return p + kHeader;
}
inline void release(void* p) {
    if (p) __libc_free(static_cast<unsigned char*>(p) - kHeader);
}
inline int size(void* p) {
    int n = 0;
    if (p) std::memcpy(&n, static_cast<unsigned char*>(p) - kHeader, sizeof n);
    return n;
}
inline void* reallocate(void* p, int n) {
    auto* q = static_cast<unsigned char*>(__libc_realloc(static_cast<unsigned char*>(p) - kHeader,
                                                         static_cast<std::size_t>(n) + kHeader));
    if (!q) return nullptr;
    std::memcpy(q, &n, sizeof n);
    return q + kHeader;
}
inline int roundUp(int n) { return (n + 7) & ~7; }
inline int init(void*) { return SQLITE_OK; }
inline void shutdown(void*) {}

// Installs the allocator; must run before SQLite's first use in the process.
inline void install() {
    static sqlite3_mem_methods methods = {allocate, release, reallocate, size, roundUp, init, shutdown, nullptr};
    if (sqlite3_config(SQLITE_CONFIG_MALLOC, &methods) != SQLITE_OK) fail("SQLite's allocator could not be set");
    // A fuzz target runs on one thread: SQLite's locks and memory statistics are left out.
    sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}
}  // namespace sqlite_memory

// The process's album database, with every table empty.
inline std::shared_ptr<SqliteConnection> emptyAlbumDatabase() {
    static const std::shared_ptr<SqliteConnection> db = [] {
        sqlite_memory::install();
        return SqliteConnection::openFile(":memory:");
    }();
    // An input that ended inside a transaction leaves it open: it is rolled back first.
    if (!sqlite3_get_autocommit(db->handle())) sqlite3_exec(db->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    char* error = nullptr;
    sqlite3_exec(db->handle(), "DELETE FROM FvPages; DELETE FROM FvCategory; DELETE FROM ImageList;", nullptr, nullptr,
                 &error);
    if (error) fail("the album database could not be emptied", error);
    return db;
}

}  // namespace tessaly::fuzz
