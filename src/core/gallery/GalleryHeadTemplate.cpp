#include "gallery/GalleryHeadTemplate.h"

namespace tessaly {

const std::string& GalleryHeadTemplate() {
    static const std::string text;
    return text;
}

}  // namespace tessaly
