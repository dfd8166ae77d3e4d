#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"
#include "shared/SharedState.h"
#include "shared/WaitPump.h"

namespace tessaly {

// The album page: the addresses of an album's pages, posted to the site, into PageHtml and then
// the preview browser.
class AlbumPageBuilder {
public:
    AlbumPageBuilder(SharedState& state, WaitPump& pump, EmbeddedBrowser& preview);

    // Builds the page titled `albumName` for `pageAddresses`, the pages of album `albumId`, and, after a short pause during which
    // the window goes on handling its events, shows it.
    bool build(std::int16_t albumId, const std::string& albumName, const std::vector<std::string>& pageAddresses);

private:
    SharedState& m_state;
    WaitPump& m_pump;
    EmbeddedBrowser& m_preview;
};

}  // namespace tessaly
