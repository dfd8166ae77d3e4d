#include "preview_window/frmPreviewImages.h"

// Filing the current page from the preview window. Not built yet.

namespace tessaly {

void frmPreviewImages::ShowAddToAlbum() {
    if (m_services.albumWindows) m_services.albumWindows->ShowAddWindow();
}

}  // namespace tessaly
