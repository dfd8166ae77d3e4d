#pragma once

// Texts the whole program shows: the title of its message boxes and the captions of its windows.

namespace tessaly {

// The title of every message box the program shows.
constexpr const char* kProgramTitle = "Varrow";
// The preview window's caption, also the title of the slideshow's messages.
constexpr const char* kPreviewCaption = "Tessaly";

}  // namespace tessaly
