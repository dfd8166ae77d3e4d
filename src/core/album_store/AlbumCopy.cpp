/*
 * Copies the three album tables row by row from one store into another that must be empty, then
 * checks the copy before keeping it. Each table is read whole from the source in a fixed order and
 * inserted into the target in one transaction. The target is then read back in the same order and
 * compared cell by cell, and any difference rolls it back. The result holds the row counts of
 * FvCategory, FvPages and ImageList, in that order.
 */
#include "album_store/AlbumCopy.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "shared/Failure.h"

namespace tessaly {
namespace {

// One album table: its columns, and the order both stores read its rows in.
struct Table {
    const char* name;
    const char* columns;
    int columnCount;
    const char* order;  // empty: the table's own order (ImageList keeps the order it was written in)
};

// The order of these entries fixes the order of original and of the returned counts, and each
// columnCount must match the names in columns, because readAll reads exactly that many fields.
const Table kTables[] = {
    {"FvCategory", "ID, Description, Status, is_video, is_picture, Is_Content", 6, " ORDER BY ID"},
    {"FvPages",
     "ID, Description, Url_Description, File_Title, Category_ID, Status, Created_Date, Expiry_Date, Page_Type", 9,
     " ORDER BY Category_ID, ID"},
    {"ImageList", "Image_url", 1, ""},
};

using Rows = std::vector<std::vector<db::Value>>;

// Keeps a whole table in memory with its values as read, so the later comparison also sees a
// change of type, such as a number coming back as text.
Rows readAll(db::Connection& db, const Table& t) {
    auto rs = db.open(std::string("SELECT ") + t.columns + " FROM " + t.name + t.order);
    Rows rows;
    while (!rs->eof()) {
        std::vector<db::Value> row;
        row.reserve(static_cast<std::size_t>(t.columnCount));
        for (int i = 0; i < t.columnCount; ++i) row.push_back(rs->field(i));
        rows.push_back(std::move(row));
        rs->moveNext();
    }
    return rows;
}

// Null is spelled out and strings are quoted, so a failure message tells the text "5" apart from
// the number 5.
std::string shown(const db::Value& v) {
    if (db::isNull(v)) return "Null";
    if (std::holds_alternative<std::string>(v)) return "\"" + db::toText(v) + "\"";
    return db::toText(v);
}

}  // namespace

AlbumCopyCounts copyAlbumStore(db::Connection& from, db::Connection& to,
                               const std::function<void(const std::string&)>& progress) {
    for (const Table& t : kTables) {
        auto rs = to.open(std::string("SELECT COUNT(*) FROM ") + t.name);
        // The count is compared as text with "0", so a table that holds any row stops the copy
        // before anything is read from the source.
        if (db::toText(rs->field(0)) != "0")
            throw Failure(std::string("The album store to copy into already holds rows in ") + t.name +
                          "; albums are only copied into an empty store.");
    }
    std::vector<Rows> original;
    std::int64_t total = 0;
    for (const Table& t : kTables) {
        original.push_back(readAll(from, t));
        total += static_cast<std::int64_t>(original.back().size());
    }

    // The write lock is taken only after every source row is in memory.
    to.execute("BEGIN IMMEDIATE");
    try {
        std::int64_t written = 0;
        for (std::size_t n = 0; n < std::size(kTables); ++n) {
            const Table& t = kTables[n];
            std::string marks;
            for (int i = 0; i < t.columnCount; ++i) marks += i ? ", ?" : "?";
            const std::string insert =
                std::string("INSERT INTO ") + t.name + " (" + t.columns + ") VALUES (" + marks + ")";
            for (const auto& row : original[n]) {
                to.execute(insert, row);
                // Sends a message every 5000 rows, counted across all tables, and only when a
                // progress function was given.
                if (++written % 5000 == 0 && progress)
                    progress("Copied " + std::to_string(written) + " of " + std::to_string(total) + " rows.");
            }
        }
        // Read back before the commit: a copy that differs is not kept.
        for (std::size_t n = 0; n < std::size(kTables); ++n) {
            const Table& t = kTables[n];
            const Rows copy = readAll(to, t);
            const Rows& rows = original[n];
            // Cells are compared up to the shorter of the two row lists, so a changed row is
            // reported before a difference in row count.
            const std::size_t common = std::min(rows.size(), copy.size());
            for (std::size_t r = 0; r < common; ++r)
                for (int c = 0; c < t.columnCount; ++c)
                    if (rows[r][static_cast<std::size_t>(c)] != copy[r][static_cast<std::size_t>(c)])
                        throw Failure(std::string("The copy differs from the original in ") + t.name + ", row " +
                                      std::to_string(r + 1) + ", column " + std::to_string(c + 1) + ": " +
                                      shown(rows[r][static_cast<std::size_t>(c)]) + " became " +
                                      shown(copy[r][static_cast<std::size_t>(c)]) + ".");
            if (rows.size() != copy.size())
                throw Failure(std::string("The copy differs from the original in ") + t.name + ": " +
                              std::to_string(rows.size()) + " rows became " + std::to_string(copy.size()) + ".");
        }
        // Committed only after every table has matched.
        to.execute("COMMIT");
    } catch (...) {
        try {
            to.execute("ROLLBACK");
        } catch (const std::exception&) {
            // A failed statement may already have ended the transaction.
        }
        throw;
    }

    // The counts come from the source rows, which the check has shown to equal the target's.
    return {static_cast<std::int64_t>(original[0].size()), static_cast<std::int64_t>(original[1].size()),
            static_cast<std::int64_t>(original[2].size())};
}

}  // namespace tessaly
