#include "album_store/AlbumStore.h"
#include "gallery/GalleryLog.h"
#include "gallery/GalleryPage.h"
#include "preview_window/frmAbout.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/Diagnostics.h"
#include "shared/Failure.h"
#include "startup/MduMain.h"

// The gallery operations of the preview window: the gallery of the page open in the person's
// browser, the gallery of an address loaded in the hidden browser, and showing either one.

namespace tessaly {
namespace {

constexpr const char* kPageContentTimeout = "The page showed no content in time, so the gallery was not built.";
constexpr const char* kPageNotOpenBefore = "The page ";
constexpr const char* kPageNotOpenAfter =
    " is not open in the linked browser. Open it there, or pick one of the browser's open pages from the Web Page "
    "menu.";
constexpr const char* kNoPageChosen = "No page is chosen. Pick one of the browser's open pages from the Web Page menu.";
constexpr const char* kImageListNotSaved = "The gallery's images could not be saved as the slideshow's image list: ";

}  // namespace

void frmPreviewImages::RememberGalleryImages(ElementCollection& images) {
    auto& state = m_services.state;
    if (!state.AlbumConnection) return;
    std::vector<std::string> addresses;
    const auto count = images.length();
    addresses.reserve(count > 0 ? count : 0);
    for (std::int32_t i = 0; i < count; ++i) addresses.push_back(images.item(i)->src());
    try {
        AlbumStore(state, m_services.prompts).ReplaceImageList(addresses);
    } catch (const std::exception& failure) {
        Diagnose(DiagnosticArea::Albums,
                 [&] { return std::string("the slideshow's image list was kept: ") + failure.what(); });
        // The gallery stands without it; the slideshow keeps the list it had.
        m_services.prompts.messageBox(kImageListNotSaved + std::string(failure.what()), kProgramTitle,
                                      MsgIcon::Exclamation);
    }
}

bool frmPreviewImages::StoreGallery(const std::string& head, ElementCollection& images) {
    // The page is read once: its count, its cells and the remembered image list all come from
    // that one read.
    const auto read = images.snapshot();
    // The page is written into the buffer that held the page before the last one, so a gallery
    // reuses memory the program already has; the finished page and PageHtml then trade buffers.
    if (!BuildGalleryPageInto(head, *read, GalleryDecimalSeparator(), m_galleryText)) {
        m_services.prompts.messageBox(kNoImagesMessage, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    m_services.state.PageHtml.swap(m_galleryText);
    m_galleryText.clear();
    Diagnose(DiagnosticArea::Gallery, [&] {
        return "gallery of " + std::to_string(read->length()) + " images, " +
               std::to_string(m_services.state.PageHtml.size()) + " bytes";
    });
    RememberGalleryImages(*read);
    return true;
}

std::string frmPreviewImages::GalleryHead() {
    return RewriteStylesheetReference(AboutForm().txtBaseHtmlCode(), m_services.state.AppPath);
}

std::string frmPreviewImages::GalleryDecimalSeparator() const {
    return m_services.decimalSeparator.empty() ? LocaleDecimalSeparator() : m_services.decimalSeparator;
}

std::string frmPreviewImages::PageNotOpenMessage() {
    const std::string& page = m_lastLookup.empty() ? m_services.state.PageUrl : m_lastLookup;
    std::string text = std::string(kNoPreviewMessage) + "\n\n";
    text += page.empty() ? std::string(kNoPageChosen) : kPageNotOpenBefore + page + kPageNotOpenAfter;
    // Which browser was searched, or why none is linked and how to link one.
    try {
        text += "\n\n" + m_services.host.describeLink();
    } catch (const std::exception&) {
    }
    return text;
}

bool frmPreviewImages::CreateImagePreview() {
    auto& state = m_services.state;
    if (!state.CurrentBrowser) {
        m_services.prompts.messageBox(PageNotOpenMessage(), kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    const std::string head = GalleryHead();
    const auto document = state.CurrentBrowser->Document();
    if (!document) throw Failure("The page of the browser window could not be read.");
    const auto images = document->images();
    return StoreGallery(head, *images);
}

bool frmPreviewImages::CreateUrlImagePreview() {
    auto& state = m_services.state;
    const std::string head = GalleryHead();
    EmbeddedBrowser& browser = m_browsers.wbCreateImagee;
    const auto document = browser.Document();
    if (!document) throw Failure("The page of the hidden browser could not be read.");
    const auto images = document->images();
    const auto all = document->all();

    if (!waitWhile(
            m_services.pump, [&] { return all->length() <= 0; }, m_services.waitBound)) {
        m_services.prompts.messageBox(kPageContentTimeout, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    if (!waitWhile(
            m_services.pump, [&] { return browser.ReadyState() != 4; }, m_services.waitBound)) {
        m_services.prompts.messageBox(kPageLoadTimeout, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }

    if (!StoreGallery(head, *images)) return false;
    const std::string logPath =
        AppendGalleryLog(state.PageHtml, m_services.installed ? std::string() : state.AppPath, m_services.dataFolder);
    Diagnose(DiagnosticArea::Gallery, [&] { return "gallery log appended: " + logPath; });
    return true;
}

void frmPreviewImages::ShowGallery() {
    const auto document = m_browsers.wbPreviewImages.Document();
    if (!document) throw Failure("The preview browser has no page to write into.");
    document->clear();
    document->write(m_services.state.PageHtml);
    document->close();
}

}  // namespace tessaly
