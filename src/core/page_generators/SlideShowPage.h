#pragma once

#include <cstdint>
#include <string>
#include "shared/Translatable.h"

// The slideshow page: a head with the settings script and the list of slides, the body with the
// toolbar, then the stored template (stage and playing script) and the call that starts the show.
// Every line ends with CR LF except where the toolbar runs straight into the template and at the
// very end.

namespace tessaly {

constexpr const char* kNoImagesFound = "No Images are found.";
// The empty slideshow's message: the text above, then how to fill the slideshow.
constexpr const char* kNoSlideShowImages =
    TESSALY_TR_NOOP("Messages", "No Images are found. The slideshow plays the pictures of the last image gallery you built: build one "
    "first (Pages > Image Gallery of This Page, or pick a page in the Web Page menu), then start the slideshow "
    "again.");

// The caption of a slide by its position 1..8; any other position gives empty text.
std::string SlideCaption(std::int16_t position);

// The page from its start to the opening of the slide list ("SLIDES = new Array(); ").
std::string slideShowHead();

// One entry of the slide list. The address and caption are written as script string literals,
// so a double quote, a backslash or "</script" in an address stays inside the string.
std::string slideShowEntry(std::int32_t index, const std::string& imageAddress, const std::string& caption);

// From the preload loop to the last toolbar button, without a line end after it: the template
// completes that line. `folder` is the program folder holding Images/.
std::string slideShowToolbar(const std::string& folder);

// The text after the template: the call that starts the show and the closing tags.
std::string slideShowEnd();

}  // namespace tessaly
