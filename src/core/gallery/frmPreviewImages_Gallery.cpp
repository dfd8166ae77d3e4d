#include "preview_window/frmPreviewImages.h"

// The gallery operations of the preview window. Not built yet.

namespace tessaly {

bool frmPreviewImages::CreateImagePreview() { return false; }
bool frmPreviewImages::CreateUrlImagePreview() { return false; }
void frmPreviewImages::ShowGallery() {}

}  // namespace tessaly
