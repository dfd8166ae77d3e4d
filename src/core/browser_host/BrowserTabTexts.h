#pragma once

// What every host of the person's own browser (over DevTools, or through the extension) says and
// names alike, whichever way it reaches the tabs.

namespace tessaly {

// The lookup recognizes a web browser window by this name in the name of the program that owns
// it (FullName) and skips every other shell window. A host gives each tab showing a page the
// browser's product followed by "/iexplore.exe" ("Chrome/156.0.7000.0/iexplore.exe"), and every
// other target (browser UI, workers, frames, DevTools and extension pages) the product followed by
// its own kind, which the lookup passes over.
constexpr const char* kWebBrowserOwner = "iexplore.exe";

constexpr const char* kTabNotWritable =
    "Tessaly writes pages only into its own windows; the tabs of your browser cannot be written to.";
constexpr const char* kTabCommandNotAvailable = "This command is not available for the tabs of your browser.";
// Save Page's dialog.
constexpr const char* kSavePageDialogTitle = "Save Web Page";
constexpr const char* kMhtmlFileFilter = "Web archive, single file (*.mhtml)";

}  // namespace tessaly
