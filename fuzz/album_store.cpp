// The album store over an in-memory SQLite database, driven by a sequence of operations.
// Properties: names, addresses, titles and file names read back byte-exact; a new id is free and
// within 1..32767, or the person is told none is left; the list shows every album whose id fits;
// the image list reads back as written; whatever ids the tables hold, nothing overflows.

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzDatabase.h"
#include "FuzzSupport.h"
#include "album_store/AlbumStore.h"
#include "shared/Failure.h"
#include "shared/Text.h"
#include "sqlite/SqliteConnection.h"

using namespace tessaly;

namespace {

// Runs the query and collects column 0 of every row in the order the result set yields them; a
// query with no rows gives an empty vector.
std::vector<db::Value> column(db::Connection& db, const std::string& sql, const std::vector<db::Value>& params = {}) {
    auto rs = db.open(sql, params);
    std::vector<db::Value> out;
    for (; !rs->eof(); rs->moveNext()) out.push_back(rs->field(0));
    return out;
}

// Meant for COUNT(*) queries: it takes the first row's first column and requires a 64-bit integer,
// so `at(0)` throws on an empty result and `std::get` throws on any other value type.
std::int64_t count(db::Connection& db, const std::string& sql, const std::vector<db::Value>& params = {}) {
    return std::get<std::int64_t>(column(db, sql, params).at(0));
}

// Keeps only the low two bits, so any consumed int, negative ones included, maps to a type value
// in 0..3; for example -1 gives 3 and 6 gives 2.
AlbumType typeOf(int n) { return static_cast<AlbumType>(n & 3); }

}  // namespace

// Each input gets a fresh, empty album database and a new store over it. Store calls are mixed
// with raw inserts that act like another program writing the same tables.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    SharedState state;
    state.AlbumConnection = fuzz::emptyAlbumDatabase();
    db::Connection& db = *state.AlbumConnection;
    fuzz::QuietPrompts prompts;
    AlbumStore store(state, prompts);

    // At most 24 operations per input. The loop also stops as soon as the input is used up, so
    // short inputs run few steps.
    for (int step = 0; step < 24 && in.remaining_bytes() > 0; ++step) {
        // Cleared every step so that each message-count check below sees only what this step's
        // call showed.
        prompts.messages.clear();
        switch (in.ConsumeIntegralInRange(0, 7)) {
            case 0: {  // a new album
                const std::string name = in.ConsumeRandomLengthString(40);
                const AlbumType type = typeOf(in.ConsumeIntegral<int>());
                std::int16_t id = 0;
                // InsertCategory reports success by its result and hands back the new id through
                // `id`, which stays 0 otherwise.
                if (store.InsertCategory(name, type, id)) {
                    fuzz::check(id >= 1 && id <= kLargestId, "a new album id lies in 1..32767");
                    const auto names = column(db, "SELECT Description FROM FvCategory WHERE ID = ?", {std::int64_t{id}});
                    fuzz::check(names.size() == 1 && db::toText(names[0]) == name, "the name reads back exactly");
                    // The lookup is checked only for names that text::trim leaves unchanged. Names
                    // with surrounding blanks are still required to read back byte-exact above.
                    if (text::trim(name) == name)
                        fuzz::check(store.CategoryExists(name), "a stored name is found");
                } else {
                    // A refused album must produce exactly one message, neither silence nor
                    // repeated prompts.
                    fuzz::check(prompts.messages.size() == 1, "a failed new album is told once");
                }
                break;
            }
            case 1: {  // an album written by another program, with any id
                // Any 64-bit id, far outside the 16-bit range the store hands out, so later steps
                // meet ids that do not fit. OR IGNORE makes an insert that conflicts with an
                // existing row do nothing instead of failing.
                const std::int64_t id = in.ConsumeIntegral<std::int64_t>();
                db.execute("INSERT OR IGNORE INTO FvCategory (ID, Description, is_picture) VALUES (?, ?, ?)",
                           {id, in.ConsumeRandomLengthString(20), std::int64_t{in.ConsumeBool()}});
                break;
            }
            case 2: {  // file the page
                state.PageAddress = in.ConsumeRandomLengthString(80);
                state.PageFileName = in.ConsumeRandomLengthString(40);
                state.PageFileTitle = in.ConsumeRandomLengthString(40);
                // Half the time the album is drawn from -2..5 so it often names albums that exist.
                // Otherwise it comes from the full 32-bit range to reach ids beyond 16 bits.
                const std::int32_t album = in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-2, 5)
                                                            : in.ConsumeIntegral<std::int32_t>();
                // Counting rows for this album before and after the insert proves it added exactly
                // one row when it reports success and none when it does not.
                const std::int64_t before = count(db, "SELECT COUNT(*) FROM FvPages WHERE Category_ID = ?", {std::int64_t{album}});
                std::string reason;
                // The reason pointer lets the store report failure without a prompt, which the
                // next check demands.
                const bool filed = store.InsertPage(album, typeOf(in.ConsumeIntegral<int>()), in.ConsumeBool(), {}, &reason);
                fuzz::check(prompts.messages.empty(), "the insert shows nothing itself");
                const std::int64_t after = count(db, "SELECT COUNT(*) FROM FvPages WHERE Category_ID = ?", {std::int64_t{album}});
                fuzz::check(after == before + (filed ? 1 : 0), "one row exactly when filed");
                if (!filed) {
                    fuzz::check(!reason.empty(), "a failed insert has a reason");
                    break;
                }
                // A successful filing implies the album id fitted a 16-bit value; for example,
                // album 40000 must always be refused.
                fuzz::check(album >= INT16_MIN && album <= INT16_MAX, "only 16-bit album ids take pages");
                // All three texts are bound as parameters and compared in the WHERE clause, so a
                // row is found only if address, file name and title were stored byte for byte.
                const auto rows = db.open(
                    "SELECT Url_Description, Description, File_Title, ID FROM FvPages WHERE Category_ID = ? AND "
                    "Url_Description = ? AND Description = ? AND File_Title = ?",
                    {std::int64_t{album}, state.PageAddress, state.PageFileName, state.PageFileTitle});
                fuzz::check(!rows->eof(), "the filed page reads back exactly");
                const db::Value idValue = rows->field(3);
                // `get_if` gives null when the ID column holds anything but an integer, and the
                // check then fails.
                const auto* id = std::get_if<std::int64_t>(&idValue);
                fuzz::check(id && *id >= 1 && *id <= kLargestId, "a page id lies in 1..32767");
                if (text::trim(state.PageAddress) == state.PageAddress)
                    fuzz::check(store.PageExistsByUrl(album), "a filed address is found");
                break;
            }
            case 3: {  // a page written by another program, with any id
                db.execute("INSERT OR IGNORE INTO FvPages (ID, Category_ID, Status) VALUES (?, ?, 'E')",
                           {in.ConsumeIntegral<std::int64_t>(), std::int64_t{in.ConsumeIntegralInRange<std::int32_t>(-2, 5)}});
                break;
            }
            case 4: {  // the next ids
                const std::int16_t id = store.NextCategoryId();
                // 0 is the store's answer for no free album id. It must come with exactly one
                // message, and a nonzero id must be unused.
                if (id == 0) {
                    fuzz::check(prompts.messages.size() == 1, "no id left is told");
                } else {
                    fuzz::check(id >= 1, "a positive album id");
                    fuzz::check(count(db, "SELECT COUNT(*) FROM FvCategory WHERE ID = ?", {std::int64_t{id}}) == 0,
                                "the new album id is free");
                }
                const std::int16_t album = in.ConsumeIntegralInRange<std::int16_t>(-2, 5);
                // NextPageId throws Failure when it refuses. The catch accepts that only if every
                // id from 1 to kLargestId is already taken in this album.
                try {
                    const std::int16_t page = store.NextPageId(album);
                    fuzz::check(page >= 1, "a positive page id");
                    fuzz::check(count(db, "SELECT COUNT(*) FROM FvPages WHERE Category_ID = ? AND ID = ?",
                                      {std::int64_t{album}, std::int64_t{page}}) == 0,
                                "the new page id is free");
                } catch (const Failure&) {
                    fuzz::check(count(db, "SELECT COUNT(*) FROM FvPages WHERE Category_ID = ? AND ID BETWEEN 1 AND 32767",
                                      {std::int64_t{album}}) == kLargestId,
                                "a page id is refused only when none is left");
                }
                break;
            }
            case 5: {  // the album list
                const AlbumType type = typeOf(in.ConsumeIntegral<int>());
                const auto rows = store.albumList(type);
                // The store's own statement is cut down to its condition. The fixed prefix is
                // dropped, then everything from " Order By" on. The counts below therefore use
                // exactly the list's filter. If there is no " Order By", find gives npos and the
                // whole rest is kept.
                std::string condition =
                    AlbumStore::albumListStatement(type).substr(std::string("SELECT * FROM FvCategory").size());
                condition = condition.substr(0, condition.find(" Order By"));
                const std::int64_t all = count(db, "SELECT COUNT(*) FROM FvCategory" + condition);
                // `fitting` counts the selected albums whose id fits 32 bits. The list must hold
                // exactly those, and a message must appear only when some were left out (all !=
                // fitting).
                const std::int64_t fitting = count(
                    db, "SELECT COUNT(*) FROM FvCategory" + condition + " AND ID BETWEEN -2147483648 AND 2147483647");
                fuzz::check(static_cast<std::int64_t>(rows.size()) == fitting, "every album that fits is listed");
                fuzz::check(prompts.messages.size() == (all != fitting ? 1u : 0u), "albums left out are told");
                break;
            }
            case 6: {  // delete an album with its pages
                const std::int32_t album = in.ConsumeIntegralInRange<std::int32_t>(-2, 5);
                // Only a delete that reports success is checked. After it, neither the album row
                // nor any page row for that id may remain.
                if (store.DeleteCategoryWithPages(album))
                    fuzz::check(count(db, "SELECT COUNT(*) FROM FvPages WHERE Category_ID = ?", {std::int64_t{album}}) +
                                        count(db, "SELECT COUNT(*) FROM FvCategory WHERE ID = ?", {std::int64_t{album}}) ==
                                    0,
                                "the album and its pages are gone");
                break;
            }
            // Value 7 of the operation range lands here.
            default: {  // the slideshow's image list
                std::vector<std::string> urls;
                // Zero addresses are allowed; replacing with an empty list must then leave the
                // table empty.
                const std::size_t n = in.ConsumeIntegralInRange<std::size_t>(0, 6);
                for (std::size_t i = 0; i < n; ++i) urls.push_back(in.ConsumeRandomLengthString(60));
                store.replaceImageList(urls);
                // Ordering by rowid compares in insertion order, so the check also requires the
                // store to keep the list's order.
                const auto stored = column(db, "SELECT Image_url FROM ImageList ORDER BY rowid");
                fuzz::check(stored.size() == urls.size(), "the image list has every address");
                for (std::size_t i = 0; i < urls.size(); ++i)
                    fuzz::check(db::toText(stored[i]) == urls[i], "an image address reads back exactly");
                break;
            }
        }
    }
    return 0;
}
