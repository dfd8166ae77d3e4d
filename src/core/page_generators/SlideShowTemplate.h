#pragma once

#include <string>

namespace tessaly {

// The slideshow's template, owned by the slideshow builder:
// the markup that closes the toolbar and adds the stage, then the playing script up to its
// closing line "// -->". Lines end with CR LF, the last one included.
const std::string& SlideShowTemplate();

}  // namespace tessaly
