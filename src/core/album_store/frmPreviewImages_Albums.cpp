#include "preview_window/frmPreviewImages.h"

// Filing the current page from the preview window: File > "Add Page to Album..." opens the add
// window, which files PageAddress in the album the person picks.

namespace tessaly {

void frmPreviewImages::ShowAddToAlbum() {
    if (!m_services.albumWindows) return;
    m_services.albumWindows->ShowAddWindow();
    const std::string album = m_services.albumWindows->FiledAlbum();
    actionStatus(album.empty() ? "Add Page to Album: nothing was filed."
                               : "Filed " + m_services.state.PageAddress + " in the album \"" + album + "\".");
}

}  // namespace tessaly
