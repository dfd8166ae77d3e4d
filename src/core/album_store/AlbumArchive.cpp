/*
 * Moves albums and their pages between the album database and in-memory lists of column values.
 * readArchive copies the chosen FvCategory rows and the FvPages rows filed under them, and
 * importArchive writes such lists back inside one transaction. During an import an IdPool for each
 * table hands out ids, keeping an archived id when it is free. A TargetAlbum for each album
 * gathers the page ids and status-E addresses its store album already holds, so that repeated
 * pages are counted instead of inserted. newPageAlbum and newBookmarkPage build value lists from
 * bookmark data in the same column order, and importSummary turns the counts into one sentence.
 */
#include "album_store/AlbumArchive.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <unordered_set>

#include "album_store/AlbumStore.h"
#include "shared/Failure.h"
#include "shared/Text.h"
#include "shared/Translatable.h"

namespace tessaly {

// The order of names here fixes the positions named by AlbumColumn and PageColumn, and both the
// SELECT and INSERT lists are built from these vectors, so a column added or moved must change the
// enums with it.
const std::vector<std::string> kAlbumColumns = {"ID", "Description", "Status", "is_video", "is_picture", "Is_Content"};
const std::vector<std::string> kPageColumns = {"ID",          "Description", "Url_Description",
                                               "File_Title",  "Category_ID", "Status",
                                               "Created_Date", "Expiry_Date", "Page_Type"};

namespace {

constexpr const char* kStatusE = "E";
// Progress is told every so many pages: often enough for a smooth bar, rarely enough to cost
// nothing.
constexpr std::size_t kProgressStep = 512;

// Joins names into a column list: {"ID", "Description"} gives "ID, Description", and an empty
// vector gives an empty string.
std::string joined(const std::vector<std::string>& names) {
    std::string out;
    for (const auto& n : names) out += (out.empty() ? "" : ", ") + n;
    return out;
}

// Gives n question marks joined by commas: placeholders(3) is "?,?,?" and placeholders(0) is
// empty.
std::string placeholders(std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += i ? ",?" : "?";
    return out;
}

// Only an integer value counts; a text, real or Null id yields nullopt, so such a row matches no
// chosen id and is entered in no id or name map.
std::optional<std::int64_t> wholeNumber(const db::Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) return *n;
    return std::nullopt;
}

// The ids of one table (all albums, or the pages of one album), handed out by the store's rule:
// past the largest id in use while that is below 32767, else the smallest free id from 1.
class IdPool {
public:
    // m_used is indexed by the id itself, so it holds kLargestId + 1 flags and slot 0 is never
    // set.
    explicit IdPool(const char* noneLeft) : m_used(kLargestId + 1, false), m_noneLeft(noneLeft) {}

    void use(const db::Value& id) {
        m_any = true;
        const auto n = wholeNumber(id);
        // An id that is no whole number is read as "at the end of the range", as the store's
        // rule reads a MAX it cannot add to.
        const std::int64_t value = n ? *n : kLargestId;
        // m_largest starts at 0 and only grows, so a negative id never lowers it, and an id
        // outside 1..kLargestId raises it without setting a flag.
        m_largest = std::max(m_largest, value);
        if (value >= 1 && value <= kLargestId) m_used[static_cast<std::size_t>(value)] = true;
    }

    bool isFree(std::int64_t id) const {
        return id >= 1 && id <= kLargestId && !m_used[static_cast<std::size_t>(id)];
    }

    // `wanted` when it is a free id, else the next id by the rule. Throws Failure(noneLeft).
    std::int64_t take(const db::Value& wanted) {
        std::int64_t id = 0;
        // Example: with ids 1, 2 and 5 in use, a wanted 3 is kept, while a wanted 2 or a text
        // value falls through and gets 6 because 5 is below kLargestId.
        if (const auto n = wholeNumber(wanted); n && isFree(*n)) {
            id = *n;
        } else if (!m_any) {
            id = 1;
        } else if (m_largest < kLargestId) {
            id = std::max<std::int64_t>(m_largest, 0) + 1;
        } else {
            while (m_freeFrom <= kLargestId && m_used[static_cast<std::size_t>(m_freeFrom)]) ++m_freeFrom;
            // The scan resumes at m_freeFrom because every id below it was already found in use
            // and ids are never released; once it passes kLargestId every id is taken, and the
            // constructor's message is thrown.
            if (m_freeFrom > kLargestId) throw Failure(m_noneLeft);
            id = m_freeFrom;
        }
        // Marking the returned id stops a later take() from handing it out again and raises
        // m_largest, so successive takes count up: a largest id of 40 gives 41, then 42.
        use(db::Value{id});
        return id;
    }

private:
    std::vector<bool> m_used;
    // Stays false until the first use(), which is what sends the first take() of an empty table to
    // 1.
    bool m_any = false;
    std::int64_t m_largest = 0;
    // Lowest id that may still be free; only the full-range branch of take() moves it.
    std::int64_t m_freeFrom = 1;
    const char* m_noneLeft;
};

// What the import knows of one album of the store: its page ids and the addresses filed with
// status "E".
struct TargetAlbum {
    std::int64_t id = 0;
    // Page ids are pooled per album, so each album's pages draw on a range of their own and the
    // same page id may recur in different albums.
    IdPool pageIds{kNoPageIdLeft};
    // Holds the status-E addresses already in the store album, plus every address inserted during
    // this import, so an address repeated within one archived album is counted as already there.
    std::unordered_set<std::string> addresses;
};

}  // namespace

ArchivedAlbum newPageAlbum(const std::string& name) {
    ArchivedAlbum album;
    // The id is Null, so the import's IdPool assigns the next id by the rule; the status is "E"
    // and all three kind flags are 0.
    album.values = {std::monostate{}, name, std::string(kStatusE), std::int64_t{0}, std::int64_t{0}, std::int64_t{0}};
    return album;
}

ArchivedPage newBookmarkPage(const std::string& address, const std::string& title, const std::string& createdDate) {
    const auto lastDoubleSlash = address.rfind("//");
    const std::string key = lastDoubleSlash == std::string::npos ? address : address.substr(lastDoubleSlash + 2);
    ArchivedPage page;
    // The full address goes in Description, the key in Url_Description and the title in
    // File_Title; category and expiry stay Null, and Page_Type is an empty string.
    page.values = {std::monostate{}, address,          key,           title,          std::monostate{},
                   std::string(kStatusE), createdDate, std::monostate{}, std::string()};
    return page;
}

std::vector<ArchivedAlbum> readArchive(db::Connection& db, const std::vector<std::int32_t>& albumIds) {
    // An empty albumIds selects every album; the 32-bit ids widen to the int64 that wholeNumber
    // yields.
    const std::set<std::int64_t> chosen(albumIds.begin(), albumIds.end());
    std::vector<ArchivedAlbum> albums;
    // Maps a chosen album's id to its index in albums, so each page is routed to its album in a
    // single pass.
    std::map<std::int64_t, std::size_t> byId;
    {
        auto rs = db.open("SELECT " + joined(kAlbumColumns) + " FROM FvCategory ORDER BY ID");
        while (!rs->eof()) {
            ArchivedAlbum album;
            album.values.reserve(kAlbumColumns.size());
            for (std::size_t i = 0; i < kAlbumColumns.size(); ++i) album.values.push_back(rs->field(static_cast<int>(i)));
            const auto id = wholeNumber(album.values[AlbumId]);
            // An album whose id is not an integer is kept only when there is no filter, and then
            // it receives no pages because it has no byId entry; when two albums share an id,
            // emplace keeps the first.
            if (chosen.empty() || (id && chosen.count(*id))) {
                if (id) byId.emplace(*id, albums.size());
                albums.push_back(std::move(album));
            }
            rs->moveNext();
        }
    }
    // Pages arrive grouped by album and in id order, so each album's list is filled in id order.
    auto rs = db.open("SELECT " + joined(kPageColumns) + " FROM FvPages ORDER BY Category_ID, ID");
    while (!rs->eof()) {
        const auto albumId = wholeNumber(rs->field(PageCategoryId));
        // A page whose Category_ID is not an integer, or whose album was not chosen or does not
        // exist, is skipped.
        const auto at = albumId ? byId.find(*albumId) : byId.end();
        if (at != byId.end()) {
            ArchivedPage page;
            page.values.reserve(kPageColumns.size());
            for (std::size_t i = 0; i < kPageColumns.size(); ++i) page.values.push_back(rs->field(static_cast<int>(i)));
            albums[at->second].pages.push_back(std::move(page));
        }
        rs->moveNext();
    }
    return albums;
}

// BEGIN IMMEDIATE takes the write lock at the start, so no other writer can change the tables
// between work's reads and its inserts.
void inTransaction(db::Connection& db, const std::function<void()>& work) {
    db.execute("BEGIN IMMEDIATE");
    try {
        work();
        db.execute("COMMIT");
    } catch (...) {
        try {
            db.execute("ROLLBACK");
        } catch (const std::exception&) {
            // A failed statement may already have ended the transaction.
        }
        // Rethrows the original exception; any failure of the rollback itself is swallowed.
        throw;
    }
}

ImportCounts importArchive(db::Connection& db, const std::vector<ArchivedAlbum>& albums, TransferProgress& progress) {
    std::size_t total = 0;
    // The total counts every archived page, skipped ones included, just as done counts them below.
    for (const auto& album : albums) total += album.pages.size();
    progress.start(TESSALY_TR_NOOP("Messages", "Importing albums"), total);
    // The bar goes away however the import ends.
    struct FinishOnExit {
        TransferProgress& progress;
        // Because finish runs in a destructor, it runs on return and also on any exception leaving
        // inTransaction, TransferStopped included.
        ~FinishOnExit() { progress.finish(); }
    } finishOnExit{progress};

    ImportCounts counts;
    inTransaction(db, [&] {
        IdPool albumIds(kNoAlbumIdLeft);
        std::map<std::string, std::int64_t> albumByName;
        {
            auto rs = db.open("SELECT ID, Description FROM FvCategory ORDER BY ID");
            while (!rs->eof()) {
                const db::Value id = rs->field(0);
                albumIds.use(id);
                // When several albums share a name, emplace keeps the lowest id, which receives
                // every archived album of that name; an id that is not an integer counts as
                // kLargestId in the pool, so later new albums go to the smallest free id.
                if (const auto n = wholeNumber(id)) albumByName.emplace(db::toText(rs->field(1)), *n);
                rs->moveNext();
            }
        }
        const std::string insertAlbum = "INSERT INTO FvCategory(" + joined(kAlbumColumns) + ") VALUES(" +
                                        placeholders(kAlbumColumns.size()) + ")";
        const std::string insertPage =
            "INSERT INTO FvPages (" + joined(kPageColumns) + ") VALUES(" + placeholders(kPageColumns.size()) + ")";

        std::size_t done = 0;
        // Ids of albums that were created or received pages; its size becomes the album count, so
        // an existing album whose pages were all already there is not counted.
        std::set<std::int64_t> touched;
        for (const ArchivedAlbum& album : albums) {
            TargetAlbum target;
            const std::string name = album.name();
            if (const auto found = albumByName.find(name); found != albumByName.end()) {
                target.id = found->second;
                // Loads the matched album's page ids and its status-E addresses; pages with any
                // other status still reserve their ids but do not block their address.
                auto rs = db.open("SELECT ID, Url_Description, Status FROM FvPages WHERE Category_ID = ?", {target.id});
                while (!rs->eof()) {
                    target.pageIds.use(rs->field(0));
                    if (db::toText(rs->field(2)) == kStatusE) target.addresses.insert(db::toText(rs->field(1)));
                    rs->moveNext();
                }
            } else {
                // Keeps the archived id when it is free, else takes the next one by the rule;
                // take() marks it used before the insert.
                target.id = albumIds.take(album.values[AlbumId]);
                std::vector<db::Value> values = album.values;
                values[AlbumId] = target.id;
                // The kind flags cannot be Null in the store; a missing flag is "not that kind".
                for (int flag : {AlbumIsVideo, AlbumIsPicture, AlbumIsContent})
                    if (db::isNull(values[static_cast<std::size_t>(flag)])) values[static_cast<std::size_t>(flag)] = std::int64_t{0};
                db.execute(insertAlbum, values);
                // Recording the new name lets a later archived album with the same name file into
                // this album instead of making a second one.
                albumByName.emplace(name, target.id);
                touched.insert(target.id);
            }
            for (const ArchivedPage& page : album.pages) {
                const std::string address = db::toText(page.values[PageUrlDescription]);
                // A page is skipped only when both Url_Description and Description are blank after
                // trimming; a page with only a Description goes on with an empty address, and a
                // second such page in the same album counts as already there.
                if (text::trim(address).empty() && text::trim(db::toText(page.values[PageDescription])).empty()) {
                    ++counts.withoutAddress;
                } else if (!target.addresses.insert(address).second) {
                    ++counts.alreadyThere;
                } else {
                    std::vector<db::Value> values = page.values;
                    // An id is taken only for a page that is written, so skipped pages reserve
                    // nothing.
                    values[PageId] = target.pageIds.take(page.values[PageId]);
                    values[PageCategoryId] = target.id;
                    db.execute(insertPage, values);
                    ++counts.pagesImported;
                    touched.insert(target.id);
                }
                // With kProgressStep at 512, advance is asked at 512, 1024 and so on; a false
                // answer throws TransferStopped, which rolls back everything written so far.
                if (++done % kProgressStep == 0 && !progress.advance(done)) throw TransferStopped();
            }
        }
        counts.albums = touched.size();
        // Reports the exact final count, which is seldom a multiple of the step; the answer is
        // ignored because only the commit is left.
        progress.advance(done);
    });
    return counts;
}

std::string importSummary(const ImportCounts& c) {
    // The singular is used only for exactly 1, so a zero count reads "0 pages" or "0 albums".
    std::string out = "Imported " + text::groupedNumber(c.pagesImported) + (c.pagesImported == 1 ? " page" : " pages") +
                      " into " + text::groupedNumber(c.albums) + (c.albums == 1 ? " album" : " albums");
    // The two skipped-page clauses appear only when their counts are not zero.
    if (c.alreadyThere)
        out += "; " + text::groupedNumber(c.alreadyThere) + (c.alreadyThere == 1 ? " was" : " were") + " already there";
    if (c.withoutAddress)
        out += "; " + text::groupedNumber(c.withoutAddress) +
               (c.withoutAddress == 1 ? " entry without an address was" : " entries without an address were") +
               " skipped";
    return out + ".";
}

}  // namespace tessaly
