/*
 * Runs the album database's SQL through the connection held in SharedState, for lists, existence
 * checks, inserts, deletes and the slide-show image list. Reads go through query(), which leaves
 * one recordset in m_state.AlbumRecordset; each reader resets it after use, so no two reads may
 * overlap. New album and page ids come from nextId(). Inserts call it inside a transaction that
 * takes the writers' lock first, so the id it finds is still free when the row is written. Most
 * methods catch failures and either show them through m_prompts or hand back their text, returning
 * false or 0.
 */
#include "album_store/AlbumStore.h"

#include <algorithm>
#include <ctime>
#include <functional>

#include "shared/ShowFailure.h"
#include "shared/DbError.h"
#include "shared/Text.h"
#include "shared/ProgramTexts.h"

namespace tessaly {
namespace {

// Flags are written as these words into the SQL text, matching the Is_Video=true style conditions
// in albumListStatement.
constexpr const char* kFlagTrue = "true";
constexpr const char* kFlagFalse = "false";

const char* flag(bool on) { return on ? kFlagTrue : kFlagFalse; }

// Runs `body` in a transaction that holds the writers' lock from its start, so that the id a
// lookup finds free is still free when the row is inserted, also when another program files into
// the same database at the same moment. Commits when `body` answers true, else rolls back; a
// failure rolls back and passes on.
bool inWriteTransaction(db::Connection& db, const std::function<bool()>& body) {
    // BEGIN IMMEDIATE takes the write lock at the start, not at the first write, so the MAX(ID)
    // read and the INSERT cannot interleave with another writer.
    db.execute("BEGIN IMMEDIATE");
    try {
        if (body()) {
            db.execute("COMMIT");
            return true;
        }
    } catch (...) {
        try {
            db.execute("ROLLBACK");
        } catch (const std::exception&) {
            // A failed statement may already have ended the transaction.
        }
        throw;
    }
    // Reached only when `body` answered false without throwing, so nothing it did is kept.
    db.execute("ROLLBACK");
    return false;
}

// A plain page album gives an empty code, so its pages are stored with Page_Type ''.
std::string pageTypeCode(AlbumType type) {
    switch (type) {
        case AlbumType::YouTube: return "V";
        case AlbumType::Pictures: return "I";
        case AlbumType::Content: return "C";
        case AlbumType::Page: break;
    }
    return "";
}

}  // namespace

std::string albumIdOutOfRange(const std::string& id) {
    return "The album id " + id + " is out of range: album ids go up to " + std::to_string(kLargestId) + ".";
}

// Values from -32768 to 32767 pass. Anything else throws the overflow Failure instead of wrapping.
std::int16_t ToInt16(std::int64_t value) {
    if (value < INT16_MIN || value > INT16_MAX) throw Failure(kOverflow, kOverflowNumber);
    return static_cast<std::int16_t>(value);
}

AlbumStore::AlbumStore(SharedState& state, Prompts& prompts, AlbumClock clock)
    : m_state(state), m_prompts(prompts), m_clock(std::move(clock)) {}

// Every statement goes through this method, so a closed database surfaces as a DbError that the
// callers' handlers catch.
db::Connection& AlbumStore::connection() {
    if (!m_state.AlbumConnection) throw db::DbError(kAlbumDatabaseNotOpen);
    return *m_state.AlbumConnection;
}

// Keyset and optimistic-lock options are passed on to the connection as given.
void AlbumStore::query(const std::string& sql, const std::vector<db::Value>& params) {
    // The previous recordset goes first; a failing query leaves none.
    m_state.AlbumRecordset.reset();
    m_state.AlbumRecordset =
        connection().open(sql, params, db::adOpenKeyset, db::adLockOptimistic, db::adCmdText);
}

void AlbumStore::report(const std::exception& failure) {
    showFailure(m_prompts, failure);
}

// With no type, the statement has no WHERE and no ORDER BY, so every album comes back in the
// database's order.
std::string AlbumStore::albumListStatement(std::optional<AlbumType> type) {
    std::string condition;
    if (type) {
        switch (*type) {
            case AlbumType::Page:
                condition = "WHERE Is_Video=false AND Is_Picture=false AND Is_Content=false Order By Description";
                break;
            case AlbumType::YouTube: condition = "WHERE Is_Video=true Order By Description"; break;
            case AlbumType::Pictures: condition = "WHERE Is_Picture=true Order By Description"; break;
            case AlbumType::Content: condition = "WHERE Is_Content=true Order By Description"; break;
        }
    }
    return std::string("SELECT * FROM FvCategory") + " " + condition;
}

// Albums whose id is not an integer within int32 range are left out of the result. Their names and
// ids are gathered into a single message shown after the rows are read.
std::vector<AlbumRow> AlbumStore::albumList(std::optional<AlbumType> type) {
    query(albumListStatement(type));
    std::vector<AlbumRow> rows;
    std::string leftOut;
    auto& rs = *m_state.AlbumRecordset;
    while (!rs.eof()) {
        const db::Value id = rs.field("id");
        const auto* number = std::get_if<std::int64_t>(&id);
        std::string name = db::toText(rs.field("Description"));
        if (number && *number >= INT32_MIN && *number <= INT32_MAX)
            rows.push_back({std::move(name), static_cast<std::int32_t>(*number)});
        else
            leftOut += "\n" + name + " (id " + db::toText(id) + ")";
        rs.moveNext();
    }
    m_state.AlbumRecordset.reset();
    if (!leftOut.empty())
        m_prompts.messageBox(std::string(kAlbumsLeftOut) + leftOut, kProgramTitle, MsgIcon::Exclamation, MsgButtons::Ok);
    return rows;
}

bool AlbumStore::exists(const std::string& sql, const std::string& value) {
    query(sql, {value});
    const auto& rs = *m_state.AlbumRecordset;
    // There is a row when the recordset is not at its end or not at its start. An empty result
    // stands at both.
    return !rs.eof() || !rs.bof();
}

// The name is trimmed before the comparison, so " Travel " matches an album stored as "Travel".
bool AlbumStore::CategoryExists(const std::string& name) {
    return exists(std::string("SELECT * FROM FvCategory ") + " WHERE Description = ?", text::trim(name));
}

// `condition` scopes the search, for example to one album's pages. An empty table or scope gives
// MAX = NULL, and therefore id 1.
std::int16_t AlbumStore::nextId(const std::string& table, const std::string& condition, const char* noneLeft) {
    const std::string where = condition.empty() ? " WHERE " : " WHERE " + condition + " AND ";
    query("SELECT MAX(ID) FROM " + table + (condition.empty() ? "" : " WHERE " + condition));
    const db::Value max = m_state.AlbumRecordset->field(0);
    m_state.AlbumRecordset.reset();
    if (db::isNull(max)) return 1;
    // Compared before adding, so the largest 64-bit id cannot overflow; ids below 1 leave 1 free.
    if (const auto* number = std::get_if<std::int64_t>(&max); number && *number < kLargestId)
        return static_cast<std::int16_t>(std::max<std::int64_t>(*number, 0) + 1);

    // The largest id is at the end of the range (or is no whole number): the smallest free id.
    query("SELECT ID FROM " + table + where + "ID = 1");
    const bool oneTaken = !m_state.AlbumRecordset->eof();
    m_state.AlbumRecordset.reset();
    if (!oneTaken) return 1;
    // Finds the smallest id from 1 to kLargestId-1 whose successor is not taken. For ids 1, 2, 3,
    // 5 and kLargestId that is 3, so 4 is returned. With no such id the value is NULL and noneLeft
    // is thrown.
    query("SELECT MIN(a.ID) + 1 FROM " + table + " a" + where + "a.ID BETWEEN 1 AND " + std::to_string(kLargestId - 1) +
          " AND NOT EXISTS (SELECT 1 FROM " + table + " b" + where + "b.ID = a.ID + 1)");
    const db::Value gap = m_state.AlbumRecordset->field(0);
    m_state.AlbumRecordset.reset();
    const auto* free = std::get_if<std::int64_t>(&gap);
    if (!free || *free < 2 || *free > kLargestId) throw Failure(noneLeft);
    return static_cast<std::int16_t>(*free);
}

// Returns 0 after reporting any failure. InsertCategory treats 0 as "no id".
std::int16_t AlbumStore::NextCategoryId() {
    try {
        return nextId("FvCategory", "", kNoAlbumIdLeft);
    } catch (const std::exception& failure) {
        report(failure);
        return 0;
    }
}

// `newId` is written even when the insert fails, and holds 0 when no id could be found. The name
// is bound as a parameter; the id and flags are written into the SQL text.
bool AlbumStore::InsertCategory(const std::string& name, AlbumType type, std::int16_t& newId) {
    try {
        return inWriteTransaction(connection(), [&] {
            newId = NextCategoryId();
            // 0 means the allocation failed and was reported; an album with id 0 would stand for
            // "no album" elsewhere.
            if (newId == 0) return false;
            // A new album always starts with Status 'E'. Its three flags are set from `type`, so
            // at most one is true, and none is for a plain page album.
            connection().execute(
                "INSERT INTO FvCategory(ID, Description, Status,is_video,is_picture, Is_Content) VALUES(" +
                    std::to_string(newId) + ",?,'E'," + flag(type == AlbumType::YouTube) + "," +
                    flag(type == AlbumType::Pictures) + "," + flag(type == AlbumType::Content) + " )",
                {name}, db::adOptionUnspecified);
            return true;
        });
    } catch (const std::exception& failure) {
        report(failure);
        return false;
    }
}

// Deletes only the album row. Its pages in FvPages are left as they are.
bool AlbumStore::DeleteCategory(std::int32_t albumId) {
    try {
        connection().execute("DELETE FROM FvCategory WHERE ID = " + std::to_string(albumId), {},
                             db::adOptionUnspecified);
        return true;
    } catch (const std::exception& failure) {
        report(failure);
        return false;
    }
}

// Pages are deleted before their album inside one locked transaction, so either both go or neither
// does. `begun` keeps a failed BEGIN from being followed by a ROLLBACK.
bool AlbumStore::DeleteCategoryWithPages(std::int32_t albumId) {
    bool begun = false;
    try {
        db::Connection& db = connection();
        db.execute("BEGIN IMMEDIATE");
        begun = true;
        db.execute(std::string("Delete FROM FvPages") + " WHERE CATEGORY_ID = " + std::to_string(albumId), {},
                   db::adOptionUnspecified);
        db.execute(std::string("Delete FROM FvCategory") + " WHERE ID = " + std::to_string(albumId), {},
                   db::adOptionUnspecified);
        db.execute("COMMIT");
        return true;
    } catch (const std::exception& failure) {
        if (begun && m_state.AlbumConnection) {
            try {
                m_state.AlbumConnection->execute("ROLLBACK");
            } catch (const std::exception&) {
                // A failed statement may already have ended the transaction.
            }
        }
        const auto* numbered = dynamic_cast<const Failure*>(&failure);
        // The caption of the message box is the Failure's number, or "0" for other exceptions.
        m_prompts.messageBox(std::string("ERR! ") + kErrDeletePageLink + "\r\n" + failure.what(),
                             std::to_string(numbered ? numbered->number() : 0), MsgIcon::Information,
                             MsgButtons::Ok);
        return false;
    }
}

// Looks for a live page (Status 'E') with the trimmed m_state.PageAddress in this album. On
// failure the message is both shown and copied into `failed`, and false is returned, as for no
// match.
bool AlbumStore::PageExistsByUrl(std::int32_t albumId, std::string* failed) {
    if (failed) failed->clear();
    try {
        return exists(std::string("SELECT * FROM FvPages ") + " WHERE URL_Description = ?" +
                          " AND Category_ID = " + std::to_string(albumId) + " AND Status = 'E'",
                      text::trim(m_state.PageAddress));
    } catch (const std::exception& failure) {
        report(failure);
        if (failed) *failed = failure.what();
        return false;
    }
}

// Does the same as PageExistsByUrl, but matches the trimmed m_state.PageFileName against
// Description.
bool AlbumStore::PageExistsByDescription(std::int32_t albumId) {
    try {
        return exists(std::string("SELECT * FROM FvPages ") + " WHERE Description = ?" + " AND Category_ID = " +
                          std::to_string(albumId) + " AND Status='E'",
                      text::trim(m_state.PageFileName));
    } catch (const std::exception& failure) {
        report(failure);
        return false;
    }
}

// Page ids are numbered within each album, so two albums can both have page 1.
std::int16_t AlbumStore::NextPageId(std::int16_t albumId) {
    return nextId("FvPages", "Category_ID = " + std::to_string(albumId), kNoPageIdLeft);
}

// Inserts the page held in m_state (PageFileName, PageAddress and PageFileTitle) into the album.
// Created_Date comes from the injected clock. Expiry_Date is NULL unless `expirySet` is true.
bool AlbumStore::InsertPage(std::int32_t albumId, AlbumType type, bool expirySet,
                            std::chrono::system_clock::time_point expiry, std::string* reason) {
    try {
        const std::string code = pageTypeCode(type);
        // The check comes before the transaction, because NextPageId takes an int16 album id.
        if (albumId < INT16_MIN || albumId > INT16_MAX) throw Failure(albumIdOutOfRange(std::to_string(albumId)));
        return inWriteTransaction(connection(), [&] {
            const std::int16_t id = NextPageId(static_cast<std::int16_t>(albumId));
            const std::string expiryPiece = expirySet ? "'" + dateText(expiry) + "'" : std::string("Null");
            connection().execute(
                "INSERT INTO FvPages (ID, Description, Url_Description, File_Title, Category_ID, "
                "Status,Created_Date,Expiry_Date,Page_Type) VALUES(" +
                    std::to_string(id) + ",?,?,?," + std::to_string(albumId) + ",'E','" + dateText(m_clock()) +
                    "', " + expiryPiece + ", '" + code + "')",
                {m_state.PageFileName, m_state.PageAddress, m_state.PageFileTitle}, db::adOptionUnspecified);
            return true;
        });
    } catch (const std::exception& failure) {
        // The caller tells the person; the insert itself stays silent.
        if (reason) *reason = failure.what();
        return false;
    }
}

// Empties the table and then inserts each URL in order, all in one transaction. After a failure
// the previous list stays, and the exception is passed on to the caller.
void AlbumStore::replaceImageList(const std::vector<std::string>& imageUrls) {
    db::Connection& db = connection();
    db.execute("BEGIN IMMEDIATE");
    try {
        db.execute("DELETE FROM ImageList");
        for (const std::string& url : imageUrls) db.execute("INSERT INTO ImageList (Image_url) VALUES(?)", {url});
        db.execute("COMMIT");
    } catch (...) {
        try {
            db.execute("ROLLBACK");
        } catch (const std::exception&) {
        }
        throw;
    }
}

// Each row's `name` field is turned into text with db::toText. An empty result gives an empty
// vector.
std::vector<std::string> AlbumStore::column(const std::string& sql, const std::vector<db::Value>& params,
                                            const std::string& name) {
    query(sql, params);
    std::vector<std::string> values;
    auto& rs = *m_state.AlbumRecordset;
    while (!rs.eof()) {
        values.push_back(db::toText(rs.field(name)));
        rs.moveNext();
    }
    m_state.AlbumRecordset.reset();
    return values;
}

std::vector<std::string> AlbumStore::slideShowImages() {
    return column("SELECT * FROM ImageList", {}, "Image_url");
}

// Returns the addresses of every page in the album, whatever its Status.
std::vector<std::string> AlbumStore::albumPageAddresses(std::int16_t albumId) {
    return column("SELECT URL_Description FROM FvPages WHERE Category_ID = ?", {std::int64_t{albumId}},
                  "URL_Description");
}

// Formats the time in the local time zone as "%Y-%m-%d %H:%M:%S", down to whole seconds, which
// fits inside the 32-byte buffer.
std::string AlbumStore::dateText(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    localtime_r(&seconds, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

}  // namespace tessaly
