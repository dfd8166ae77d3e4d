#pragma once

#include <string>

namespace tessaly {

// Opens the two album windows; the program's windowing layer stands behind it.
class AlbumWindowLauncher {
public:
    virtual ~AlbumWindowLauncher() = default;
    // Shows the album selection window modally; returns when it is closed. It leaves its choice in
    // SelectedAlbumId and SelectedAlbumName of the shared state.
    virtual void showSelectWindowModal() = 0;
    // Shows the add window, which files PageAddress in an album.
    virtual void showAddWindow() = 0;
    // The album the last add window filed the page in; empty when it filed nothing (or the
    // launcher cannot tell).
    virtual std::string filedAlbum() const { return {}; }
};

}  // namespace tessaly
