/*
 * Builds the image gallery page and shows it. buildFrom reads a shell browser window's document,
 * while buildFromLoadedPage first waits for the hidden browser's page to fill and finish loading.
 * Both pass the page's images to store, which writes the gallery HTML into state.PageHtml and
 * remembers the image entries. show then writes PageHtml into the preview browser's document. When
 * the page has no images, store shows a message and leaves PageHtml as it was.
 */
#include "gallery/GalleryBuilder.h"

#include "gallery/GalleryHeadTemplate.h"
#include "gallery/GalleryLog.h"
#include "gallery/GalleryPage.h"
#include "shared/Diagnostics.h"
#include "shared/Failure.h"
#include "shared/ProgramTexts.h"

namespace tessaly {

GalleryBuilder::GalleryBuilder(GalleryServices services) : m_services(std::move(services)) {}

void GalleryBuilder::keepImages() {
    // Nothing is kept without an album connection or without a keepImages callback.
    if (!m_services.state.AlbumConnection || !m_services.keepImages) return;
    std::vector<std::string> addresses;
    addresses.reserve(m_lastImages.size());
    for (const ImageEntry& image : m_lastImages) addresses.push_back(image.address);
    m_services.keepImages(addresses);
}

bool GalleryBuilder::store(const std::string& head, ElementCollection& images) {
    // The page is read once: its count, its cells and the remembered image list all come from
    // that one read, the cells and the list in one pass.
    const auto read = images.snapshot();
    std::vector<ImageEntry> entries;
    // The page is written into the buffer that held the page before the last one, so a gallery
    // reuses memory the program already has; the finished page and PageHtml then trade buffers.
    if (!buildGalleryPageInto(head, *read, decimalSeparator(), m_galleryText, &entries)) {
        m_services.prompts.messageBox(kNoImagesMessage, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    m_services.state.PageHtml.swap(m_galleryText);
    // After the swap, m_galleryText holds the previous page; clearing it drops that text but keeps
    // the buffer for the next build.
    m_galleryText.clear();
    // The message is passed as a lambda, so it is built only when diagnose calls it.
    diagnose(DiagnosticArea::Gallery, [&] {
        return "gallery of " + std::to_string(read->length()) + " images, " +
               std::to_string(m_services.state.PageHtml.size()) + " bytes";
    });
    m_lastImages = std::move(entries);
    keepImages();
    return true;
}

std::string GalleryBuilder::head() {
    return rewriteStylesheetReference(galleryHeadTemplate(), m_services.state.AppPath);
}

std::string GalleryBuilder::decimalSeparator() const {
    // An empty configured separator falls back to the locale's separator.
    return m_services.decimalSeparator.empty() ? localeDecimalSeparator() : m_services.decimalSeparator;
}

bool GalleryBuilder::buildFrom(BrowserWindow& window) {
    const std::string galleryHead = head();
    const auto document = window.Document();
    if (!document) throw Failure("The page of the browser window could not be read.");
    const auto images = document->images();
    return store(galleryHead, *images);
}

bool GalleryBuilder::buildFromLoadedPage(EmbeddedBrowser& hidden) {
    auto& state = m_services.state;
    const std::string galleryHead = head();
    const auto document = hidden.Document();
    if (!document) throw Failure("The page of the hidden browser could not be read.");
    const auto images = document->images();
    const auto all = document->all();

    // First wait: until the page has at least one element. On timeout the person is told and no
    // gallery is built.
    if (!waitWhile(
            m_services.pump, [&] { return all->length() <= 0; }, m_services.waitBound)) {
        m_services.prompts.messageBox(kPageContentTimeout, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    // Second wait: until ReadyState reports 4, which is complete.
    if (!waitWhile(
            m_services.pump, [&] { return hidden.ReadyState() != 4; }, m_services.waitBound)) {
        m_services.prompts.messageBox(kPageLoadTimeout, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }

    if (!store(galleryHead, *images)) return false;
    const std::string logPath =
        appendGalleryLog(state.PageHtml, m_services.installed ? std::string() : state.AppPath, m_services.dataFolder);
    diagnose(DiagnosticArea::Gallery, [&] { return "gallery log appended: " + logPath; });
    return true;
}

void GalleryBuilder::show(EmbeddedBrowser& preview) {
    const auto document = preview.Document();
    if (!document) throw Failure("The preview browser has no page to write into.");
    document->clear();
    // The whole PageHtml goes in one write between clear and close.
    document->write(m_services.state.PageHtml);
    document->close();
}

}  // namespace tessaly
