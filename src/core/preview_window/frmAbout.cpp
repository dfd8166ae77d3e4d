#include "preview_window/frmAbout.h"

#include "gallery/GalleryHeadTemplate.h"

namespace tessaly {

std::string frmAbout::txtBaseHtmlCode() const { return GalleryHeadTemplate(); }

}  // namespace tessaly
