#pragma once

#include <string>

namespace tessaly {

// The slideshow's stored template, as the preview window's hidden text box txtHtmlCode holds it:
// the markup that closes the toolbar and adds the stage, then the playing script up to its
// closing line "// -->". Lines end with CR LF, the last one included.
const std::string& SlideShowTemplate();

}  // namespace tessaly
