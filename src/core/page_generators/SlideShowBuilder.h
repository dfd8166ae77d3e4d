#pragma once

#include <functional>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"
#include "shared/Prompts.h"
#include "shared/SharedState.h"

namespace tessaly {

// The slideshow of the stored image list, into PageHtml and the preview browser.
class SlideShowBuilder {
public:
    SlideShowBuilder(SharedState& state, Prompts& prompts, EmbeddedBrowser& preview);

    // Builds the slideshow of `imageAddresses` and shows it; false, after a message, when there is
    // no image.
    bool build(const std::vector<std::string>& imageAddresses);

private:
    SharedState& m_state;
    Prompts& m_prompts;
    EmbeddedBrowser& m_preview;
};

}  // namespace tessaly
