#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/Prompts.h"
#include "shared/SharedState.h"

namespace tessaly {

// The kind of an album: a web page album has none of the three flags set.
enum class AlbumType { Page, YouTube, Pictures, Content };

using AlbumClock = std::function<std::chrono::system_clock::time_point()>;

// One row of the album list query.
struct AlbumRow {
    std::string Description;
    std::int32_t id = 0;
};

constexpr const char* kErrDeletePageLink = "errDeletePageLink";
// The number of a conversion failure, and its description, as raised for an id beyond 32767.
constexpr long kOverflowNumber = 6;
constexpr const char* kOverflow = "Overflow";
// The largest id the store gives out: album ids travel as 16-bit numbers (the chosen album, the
// page-id lookup), and page ids are allocated the same way.
constexpr std::int64_t kLargestId = 32767;
constexpr const char* kNoAlbumIdLeft = "No new album can be made: every album id from 1 to 32767 is taken.";
constexpr const char* kNoPageIdLeft = "No more pages can be filed in this album: every page id from 1 to 32767 is taken.";
constexpr const char* kAlbumsLeftOut = "These albums are not shown, as their ids are out of range:";
// The message for an album whose id cannot be used (it does not fit 16 bits).
std::string albumIdOutOfRange(const std::string& id);
constexpr const char* kAlbumDatabaseNotOpen = "The album database is not open.";

// The operations of the album database: list, test, allocate ids, insert and delete albums and
// filed pages. They work on the shared state's AlbumConnection and AlbumRecordset; every query
// replaces AlbumRecordset.
//
// Values that come from the person or from pages (album names, page addresses, titles, file
// names) are bound to the statements' placeholders, so any character is stored exactly and none
// can change what a statement does. Ids and fixed words are written into the statement text.
//
// Failures: the album list query, CategoryExists and NextPageId let a failure pass to the caller;
// the others report it as their comment says and give a fixed answer.
class AlbumStore {
public:
    AlbumStore(SharedState& state, Prompts& prompts, AlbumClock clock = std::chrono::system_clock::now);

    // The statement of the album list query for a type, or for none.
    static std::string albumListStatement(std::optional<AlbumType> type);
    // Rows of Description (Null as empty text) and id, in the statement's order. An album whose
    // id is not a whole number that fits 32 bits is left out and reported, one message for all
    // of them; the others are listed. Throws.
    std::vector<AlbumRow> albumList(std::optional<AlbumType> type);

    // Whether an album named like `name` without its leading and trailing blanks exists. Throws.
    bool CategoryExists(const std::string& name);
    // The next album id: the largest id plus 1 (1 when there is none, or when every id is below
    // 1); when that would pass 32767, the smallest free id from 1. 0 after a reported failure,
    // such as no id being left.
    std::int16_t NextCategoryId();
    // Inserts an album named exactly `name` and leaves its id in `newId`. Answers false after a
    // reported failure, so that no list entry is made for an album that was not saved.
    bool InsertCategory(const std::string& name, AlbumType type, std::int16_t& newId);
    // Deletes the album row only; its filed pages stay. Reports a failure and answers false, so
    // that the caller's list keeps an album that was not deleted.
    bool DeleteCategory(std::int32_t albumId);
    // Deletes the album's pages and then the album, in one transaction: on a failure nothing is
    // deleted, the "ERR! " message is shown and the answer is false.
    bool DeleteCategoryWithPages(std::int32_t albumId);
    // Whether PageAddress (trimmed) is filed in the album with status "E". A failure is reported
    // and answers false; `failure`, when given, receives the description reported (empty when
    // the check ran).
    bool PageExistsByUrl(std::int32_t albumId, std::string* failure = nullptr);
    // The same for PageFileName.
    bool PageExistsByDescription(std::int32_t albumId);
    // The next page id within the album, chosen as NextCategoryId chooses. Throws, also when no
    // id is left.
    std::int16_t NextPageId(std::int16_t albumId);
    // Files PageAddress under PageFileName and PageFileTitle in the album. Shows nothing: on a
    // failure it answers false and leaves the failure's description in `reason` when given.
    bool InsertPage(std::int32_t albumId, AlbumType type, bool expirySet,
                    std::chrono::system_clock::time_point expiry, std::string* reason = nullptr);

    // Replaces the rows of ImageList (the slideshow's images) with `imageUrls`, in one transaction.
    // Throws on a failure, leaving the previous rows.
    void replaceImageList(const std::vector<std::string>& imageUrls);

    // The addresses of the slideshow's images (ImageList), in the table's order, Null as empty text.
    // Throws.
    std::vector<std::string> slideShowImages();
    // The addresses (URL_Description, Null as empty text) of the pages filed in the album, in the
    // table's order. Throws.
    std::vector<std::string> albumPageAddresses(std::int16_t albumId);

    // A moment as the date text written to the date columns: "YYYY-MM-DD HH:MM:SS", local time.
    static std::string dateText(std::chrono::system_clock::time_point t);

private:
    db::Connection& connection();
    void query(const std::string& sql, const std::vector<db::Value>& params = {});
    // The next id among the rows of `table` that meet `condition` (empty, or " WHERE ...");
    // throws Failure(`noneLeft`) when every id from 1 to kLargestId is taken.
    std::int16_t nextId(const std::string& table, const std::string& condition, const char* noneLeft);
    bool exists(const std::string& sql, const std::string& value);
    // The text of one column of every row a query gives.
    std::vector<std::string> column(const std::string& sql, const std::vector<db::Value>& params,
                                    const std::string& name);
    void report(const std::exception& failure);

    SharedState& m_state;
    Prompts& m_prompts;
    AlbumClock m_clock;
};

// Converts to a 16-bit signed integer; a value outside its range is a conversion failure.
std::int16_t ToInt16(std::int64_t value);

}  // namespace tessaly
