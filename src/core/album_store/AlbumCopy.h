#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "shared/Database.h"

namespace tessaly {

// How many rows of each album table a copy wrote (and found again).
struct AlbumCopyCounts {
    std::int64_t albums = 0;
    std::int64_t pages = 0;
    std::int64_t images = 0;
};

// Copies every row of the album tables (FvCategory, FvPages, ImageList) from `from` into `to`, in
// one transaction on `to` that holds its writers' lock; before it commits, it reads the rows back
// and compares them with the original row by row, value by value. `to` must hold no rows: a copy never mixes two
// stores. `progress` hears a line now and then on a long copy.
//
// Throws Failure when `to` is not empty, a statement fails, or the rows read back differ (the
// message names the table, row and column); nothing is then kept in `to`.
AlbumCopyCounts copyAlbumStore(db::Connection& from, db::Connection& to,
                               const std::function<void(const std::string&)>& progress = {});

}  // namespace tessaly
