#pragma once

#include <string>

#include "browser_host/BrowserHost.h"

namespace tessaly {

// Puts `page` into the preview browser as its document. The document is taken afresh for each
// call, as a page written in parts expects.
void writePreviewDocument(EmbeddedBrowser& preview, const std::string& page);

}  // namespace tessaly
