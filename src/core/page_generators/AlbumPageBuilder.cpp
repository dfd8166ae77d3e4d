#include "page_generators/AlbumPageBuilder.h"

#include <chrono>

#include "page_generators/PostFormPage.h"
#include "page_generators/PreviewDocument.h"
#include "shared/Diagnostics.h"

namespace tessaly {
namespace {

// The album page waits this long before it writes its page into the preview browser.
constexpr std::chrono::milliseconds kAlbumPageDelay{1500};

}  // namespace

AlbumPageBuilder::AlbumPageBuilder(SharedState& state, WaitPump& pump, EmbeddedBrowser& preview)
    : m_state(state), m_pump(pump), m_preview(preview) {}

bool AlbumPageBuilder::build(std::int16_t albumId, const std::string& albumName, const std::vector<std::string>& pageAddresses) {
    std::string pages;
    for (const std::string& address : pageAddresses) {
        // A first empty (or Null) description adds nothing; a later one adds an empty item.
        if (pages.empty())
            pages = address;
        else
            pages += "," + address;
    }

    m_state.PageHtml = postFormPage(albumName, m_state.SiteBaseUrl, kImagesPagePath, {{"websites", pages}},
                                    m_state.AppPath);
    diagnose(DiagnosticArea::Pages, [&] { return "album page of album " + std::to_string(albumId) + ": " + pages; });
    // The window goes on handling its events meanwhile.
    {
        const WaitingFor waiting(m_pump, "the album page");
        m_pump.sleepAndPump(kAlbumPageDelay);
    }
    writePreviewDocument(m_preview, m_state.PageHtml);
    return true;
}

}  // namespace tessaly
