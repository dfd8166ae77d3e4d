#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/Database.h"

// Albums as they travel between the album database and a file: every column of each album and of
// each page filed in it. The export reads them from the store; the import writes them in one
// transaction.

namespace tessaly {

// The columns that travel, in the order of the album tables.
extern const std::vector<std::string> kAlbumColumns;  // FvCategory
extern const std::vector<std::string> kPageColumns;   // FvPages

// Positions in the value lists below.
enum AlbumColumn { AlbumId, AlbumDescription, AlbumStatus, AlbumIsVideo, AlbumIsPicture, AlbumIsContent };
enum PageColumn {
    PageId,
    PageDescription,
    PageUrlDescription,
    PageFileTitle,
    PageCategoryId,
    PageStatus,
    PageCreatedDate,
    PageExpiryDate,
    PageType
};

struct ArchivedPage {
    std::vector<db::Value> values;  // one per kPageColumns
};

struct ArchivedAlbum {
    std::vector<db::Value> values;  // one per kAlbumColumns
    std::vector<ArchivedPage> pages;

    std::string name() const { return db::toText(values[AlbumDescription]); }
};

// A web-page album (no kind flag set) named `name`, as a bookmark folder becomes one; it has no
// id yet.
ArchivedAlbum newPageAlbum(const std::string& name);
// A page filed under its full address `address` with the title `title`, filed at `createdDate`
// (the store's date text), as a bookmark becomes one. Its page key (URL_Description) is the
// address without everything up to its last "//", as the start-up forms a page's key.
ArchivedPage newBookmarkPage(const std::string& address, const std::string& title, const std::string& createdDate);

// How far a long piece of work has come; the window shows it as a progress bar. `advance`
// answers false when the person asked to stop.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;
    virtual void start(const std::string& label, std::size_t total) = 0;
    virtual bool advance(std::size_t done) = 0;
    virtual void finish() = 0;
};

// A progress that shows nothing and never stops (the command line).
class SilentProgress : public TransferProgress {
public:
    void start(const std::string&, std::size_t) override {}
    bool advance(std::size_t) override { return true; }
    void finish() override {}
};

// The person stopped the work: nothing was changed.
class TransferStopped : public std::exception {
public:
    const char* what() const noexcept override { return "Stopped."; }
};

// Reads every album (or those whose id is in `albumIds`, when not empty) with its pages, in id
// order, pages in id order. Pages whose album is gone (left by deleting an album alone) belong to
// no album and are not read. Throws the database's failure.
std::vector<ArchivedAlbum> readArchive(db::Connection& db, const std::vector<std::int32_t>& albumIds = {});

struct ImportCounts {
    std::size_t pagesImported = 0;
    std::size_t albums = 0;          // albums made or filed into
    std::size_t alreadyThere = 0;    // pages whose address the album already held
    std::size_t withoutAddress = 0;  // entries with no address, skipped
};

// Writes the albums into the store in one transaction, so that a failure (or a stop) halfway
// leaves the albums as they were:
// - an album goes into the store's album of the same name (Description, exactly), else into a new
//   album with its columns; a page goes in unless its album already holds its address
//   (URL_Description) with status "E", or it has no address at all;
// - an album or page keeps its id when that id is free (so a file written by the export comes
//   back as it was), else it gets a new id by the store's rule (AlbumStore::NextCategoryId): past
//   the largest id in use, or once that is 32767 the smallest free one. When none is left the
//   import fails with the store's message and changes nothing.
// Throws the database's failure, a Failure when no id is left, TransferStopped when `progress`
// asked to stop.
ImportCounts importArchive(db::Connection& db, const std::vector<ArchivedAlbum>& albums, TransferProgress& progress);

// "Imported 1,204 pages into 37 albums; 12 were already there; 3 entries without an address were
// skipped." The last two parts only when they are not 0.
std::string importSummary(const ImportCounts& counts);

// Runs `work` in one transaction of the album database: committed when it returns, rolled back
// when it throws (the failure then passes on).
void inTransaction(db::Connection& db, const std::function<void()>& work);

}  // namespace tessaly
