#pragma once

#include "shared/Prompts.h"
#include "shared/SharedState.h"

namespace tessaly {

// The video page: the players of the page shown by CurrentBrowser, posted to the site, into
// PageHtml.
class VideoPageBuilder {
public:
    VideoPageBuilder(SharedState& state, Prompts& prompts);

    // False, after a message, when there is no browser window.
    bool build();

private:
    SharedState& m_state;
    Prompts& m_prompts;
};

}  // namespace tessaly
