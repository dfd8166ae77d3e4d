#include "preview_window/frmPreviewImages.h"

// The page generators of the preview window. Not built yet.

namespace tessaly {

void frmPreviewImages::ShowAlbumPage() {}
void frmPreviewImages::ShowSlideShow() {}
bool frmPreviewImages::BuildVideoPage() { return false; }
bool frmPreviewImages::BuildSlideShow() { return false; }
bool frmPreviewImages::BuildAlbumPage(std::int16_t, const std::string&) { return false; }
void frmPreviewImages::WritePreviewDocument() {}

}  // namespace tessaly
