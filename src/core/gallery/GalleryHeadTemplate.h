#pragma once

#include <string>

namespace tessaly {

// The gallery page's head template, as the About window's hidden text box stores it.
const std::string& galleryHeadTemplate();

}  // namespace tessaly
