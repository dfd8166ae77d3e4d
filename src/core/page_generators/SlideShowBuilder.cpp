/*
 * Builds the slideshow page from the image list. The head, one SLIDES entry per address, the
 * toolbar, the template and the ending are joined into PageHtml, which then replaces the preview
 * browser's document.
 */
#include "page_generators/SlideShowBuilder.h"

#include "page_generators/PreviewDocument.h"
#include "page_generators/SlideShowPage.h"
#include "page_generators/SlideShowTemplate.h"
#include "shared/Diagnostics.h"
#include "shared/ProgramTexts.h"

namespace tessaly {

SlideShowBuilder::SlideShowBuilder(SharedState& state, Prompts& prompts, EmbeddedBrowser& preview)
    : m_state(state), m_prompts(prompts), m_preview(preview) {}

bool SlideShowBuilder::build(const std::vector<std::string>& imageAddresses) {
    const std::string head = slideShowHead();
    std::string slides;
    std::int32_t row = 0;
    std::int16_t caption = 0;
    for (const std::string& address : imageAddresses) {
        // Captions cycle through positions 1 to 8 and start over, so the ninth image gets position
        // 1 again, "Office".
        ++caption;
        slides += slideShowEntry(row, address, SlideCaption(caption));
        ++row;
        if (caption == 8) caption = 0;
    }

    // row counts the entries written, so it is 0 only for an empty list; PageHtml then keeps its
    // old page.
    if (row < 1) {
        m_prompts.messageBox(kNoSlideShowImages, kPreviewCaption, MsgIcon::Exclamation);
        return false;
    }
    m_state.PageHtml = head + slides + slideShowToolbar(m_state.AppPath) + SlideShowTemplate() + slideShowEnd();
    diagnose(DiagnosticArea::Pages, [&] { return "slideshow of " + std::to_string(row) + " images"; });
    writePreviewDocument(m_preview, m_state.PageHtml);
    return true;
}

}  // namespace tessaly
