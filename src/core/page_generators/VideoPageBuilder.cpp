/*
 * Builds the video page from the players on the page that CurrentBrowser shows. It keeps the src
 * of each element that passes IsVideoAddress, removes the player prefix from it and joins the
 * results with commas. postFormPage then makes from them a form page for kVideosPagePath on
 * SiteBaseUrl, which is stored in PageHtml.
 */
#include "page_generators/VideoPageBuilder.h"

#include "browser_host/BrowserHost.h"
#include "page_generators/PostFormPage.h"
#include "page_generators/VideoPage.h"
#include "shared/Diagnostics.h"
#include "shared/MakerSite.h"
#include "shared/ProgramTexts.h"
#include "shared/Text.h"

namespace tessaly {

VideoPageBuilder::VideoPageBuilder(SharedState& state, Prompts& prompts) : m_state(state), m_prompts(prompts) {}

bool VideoPageBuilder::build() {
    if (!m_state.CurrentBrowser) {
        m_prompts.messageBox(kNoVideoBrowser, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    auto document = m_state.CurrentBrowser->Document();
    auto elements = document->getElementsByTagName("embed");
    std::string prefix = VideoPlayerPrefix;
    // Only one collection is searched: frames count only on a page without embeds.
    if (elements->length() < 1) {
        elements = document->getElementsByTagName("iframe");
        prefix = VideoEmbedPrefix;
    }

    std::string videos;
    // Counts every element found, video or not, so with 3 iframes of which 1 is a video the log
    // says 3 players and lists one address.
    const std::int32_t count = elements->length();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string src = elements->item(i)->src();
        if (!IsVideoAddress(src)) continue;
        // The comma goes only between kept addresses, so an element that is not a video leaves no
        // empty item behind.
        if (!videos.empty()) videos += ",";
        videos += text::replaceAll(src, prefix, "");
    }

    m_state.PageHtml = postFormPage({}, m_state.SiteBaseUrl, kVideosPagePath, {{"websites", videos}, {"webTitles", {}}},
                                    m_state.AppPath);
    diagnose(DiagnosticArea::Pages, [&] { return "video page of " + std::to_string(count) + " players: " + videos; });
    return true;
}

}  // namespace tessaly
