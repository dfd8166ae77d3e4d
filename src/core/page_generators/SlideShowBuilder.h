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
    // `templateText` gives the stored template (stage and playing script) when a page is built.
    SlideShowBuilder(SharedState& state, Prompts& prompts, EmbeddedBrowser& preview,
                     std::function<std::string()> templateText);

    // Builds the slideshow of `imageAddresses` and shows it; false, after a message, when there is
    // no image.
    bool build(const std::vector<std::string>& imageAddresses);

private:
    SharedState& m_state;
    Prompts& m_prompts;
    EmbeddedBrowser& m_preview;
    std::function<std::string()> m_templateText;
};

}  // namespace tessaly
