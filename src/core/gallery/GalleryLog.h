#pragma once

#include <string>

namespace tessaly {

constexpr const char* kGalleryLogName = "Show image log.txt";

// Appends one gallery page, as UTF-8 followed by a line break, to "Show image log.txt". There is
// one log: in the program folder `appPath` when the file there can be opened for appending, else
// (or with an empty `appPath`: an installed program) in the person's data folder `dataFolder`
// (created when missing).
//
// A record is appended whole or not at all: every write, the flush and the close are checked,
// and on a failure (a full disk, say) the file is cut back to its length before the record. The file
// is opened, written and closed here. Returns the path written. Throws Failure, naming the file
// and the reason, when the record could not be saved.
std::string appendGalleryLog(const std::string& page, const std::string& appPath, const std::string& dataFolder);

}  // namespace tessaly
