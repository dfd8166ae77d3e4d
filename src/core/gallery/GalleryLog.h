#pragma once

#include <string>

namespace tessaly {

constexpr const char* kGalleryLogName = "Show image log.txt";

// Appends one gallery page, as UTF-8 followed by a line break, to "Show image log.txt" in the
// program folder `appPath`; where that folder cannot be written (an installed program), to the
// same file in the person's data folder `dataFolder` (created when missing). The file is opened,
// written and closed here and never shortened. Returns the path written. Throws Failure when
// neither place can be written.
std::string AppendGalleryLog(const std::string& page, const std::string& appPath, const std::string& dataFolder);

}  // namespace tessaly
