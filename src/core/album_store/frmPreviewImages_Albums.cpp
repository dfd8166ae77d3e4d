#include "preview_window/frmPreviewImages.h"

// Filing the current page from the preview window: File > "Add Page to Album..." opens the add
// window, which files PageAddress in the album the person picks.

namespace tessaly {

void frmPreviewImages::ShowAddToAlbum() {
    if (m_services.albumWindows) m_services.albumWindows->ShowAddWindow();
}

}  // namespace tessaly
