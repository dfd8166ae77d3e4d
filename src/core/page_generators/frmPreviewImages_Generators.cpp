/*
 * Holds the preview window's page builders. The slideshow is built from album database rows, the
 * video page from the players of the linked browser's page, and the album page from the page
 * descriptions of one album. Each builder puts its HTML into state.PageHtml, and
 * WritePreviewDocument writes PageHtml into wbPreviewImages. The slideshow and album builders call
 * it themselves, while the video page is written by ShowVideoPage. Queries go through
 * openAlbumQuery into the shared AlbumRecordset, which each builder releases once its rows are
 * read.
 */
#include <chrono>

#include "page_generators/PostFormPage.h"
#include "page_generators/SlideShowPage.h"
#include "page_generators/VideoPage.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/Diagnostics.h"
#include "shared/Failure.h"
#include "shared/MakerSite.h"
#include "shared/Text.h"
#include "startup/MduMain.h"

// The page generators of the preview window: the slideshow, the video page and the album page.

namespace tessaly {
namespace {

// The album page waits this long before it writes its page into the preview browser.
constexpr std::chrono::milliseconds kAlbumPageDelay{1500};

constexpr const char* kNoAlbumDatabase = "The album database is not open.";
constexpr const char* kNoAlbumWindows = "The album windows are not available.";
constexpr const char* kAlbumPagesQuery = "SELECT URL_Description FROM FvPages WHERE Category_ID = ";

db::Connection& albumConnection(SharedState& state) {
    // Throws a Failure rather than returning, so every builder that queries stops before it
    // touches PageHtml when no database is open.
    if (!state.AlbumConnection) throw Failure(kNoAlbumDatabase);
    return *state.AlbumConnection;
}

// Opens a query into AlbumRecordset, releasing the recordset it held before.
db::Recordset& openAlbumQuery(SharedState& state, const std::string& sql) {
    auto& connection = albumConnection(state);
    // Releases the old recordset before the new query opens, so at most one recordset is held at
    // any time.
    state.AlbumRecordset.reset();
    state.AlbumRecordset = connection.open(sql, {}, db::adOpenKeyset, db::adLockOptimistic, db::adCmdText);
    return *state.AlbumRecordset;
}

}  // namespace

void frmPreviewImages::ShowSlideShow() {
    if (BuildSlideShow()) actionStatus("Playing the slideshow of the last image gallery.");
}

bool frmPreviewImages::BuildSlideShow() {
    auto& state = m_services.state;
    const std::string head = SlideShowHead();

    db::Recordset& rows = openAlbumQuery(state, kSlideShowQuery);
    std::string slides;
    std::int32_t row = 0;
    // Caption positions run 1..8 and then start again: rows 0..9 get captions 1,2,...,8,1,2,
    // because the position is raised before use and reset to 0 after 8.
    std::int16_t caption = 0;
    while (!rows.eof()) {
        ++caption;
        slides += SlideShowEntry(row, db::toText(rows.field("Image_url")), SlideCaption(caption));
        ++row;
        if (caption == 8) caption = 0;
        rows.moveNext();
    }
    // The rows are released before any message or page write, so the recordset is never left open
    // when this returns.
    state.AlbumRecordset.reset();

    // With no rows the message is shown and PageHtml is left unchanged.
    if (row < 1) {
        m_services.prompts.messageBox(kNoSlideShowImages, kPreviewCaption, MsgIcon::Exclamation);
        return false;
    }
    // The toolbar's last line has no line end, so the text that follows it completes that line.
    state.PageHtml = head + slides + SlideShowToolbar(state.AppPath) + m_view.txtHtmlCode() + SlideShowEnd();
    Diagnose(DiagnosticArea::Pages, [&] { return "slideshow of " + std::to_string(row) + " images"; });
    WritePreviewDocument();
    return true;
}

void frmPreviewImages::WritePreviewDocument() {
    // The document is taken afresh for each call, as a page written in parts expects.
    auto& browser = m_browsers.wbPreviewImages;
    // Clears, writes and closes the document in that order, so the new page replaces the old one.
    browser.Document()->clear();
    browser.Document()->write(m_services.state.PageHtml);
    browser.Document()->close();
}

bool frmPreviewImages::BuildVideoPage() {
    auto& state = m_services.state;
    if (!state.CurrentBrowser) {
        m_services.prompts.messageBox(kNoVideoBrowser, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    auto document = state.CurrentBrowser->Document();
    // Embeds take precedence: iframes are searched only when the page has no embed, and then the
    // iframe prefix is the one removed.
    auto elements = document->getElementsByTagName("embed");
    std::string prefix = VideoPlayerPrefix;
    // Only one collection is searched: frames count only on a page without embeds.
    if (elements->length() < 1) {
        elements = document->getElementsByTagName("iframe");
        prefix = VideoEmbedPrefix;
    }

    std::string videos;
    // Counts all elements, video or not, so the logged number can exceed the number of listed
    // addresses.
    const std::int32_t count = elements->length();
    for (std::int32_t i = 0; i < count; ++i) {
        const std::string src = elements->item(i)->src();
        if (!IsVideoAddress(src)) continue;
        if (!videos.empty()) videos += ",";
        videos += text::replaceAll(src, prefix, "");
    }

    state.PageHtml = PostFormPage({}, state.SiteBaseUrl, kVideosPagePath, {{"websites", videos}, {"webTitles", {}}},
                                  state.AppPath);
    Diagnose(DiagnosticArea::Pages, [&] { return "video page of " + std::to_string(count) + " players: " + videos; });
    return true;
}

void frmPreviewImages::ShowAlbumPage() {
    // Throws a Failure when no album windows exist. After the modal select window returns, the
    // album comes from SelectedAlbumId and SelectedAlbumName in state.
    if (!m_services.albumWindows) throw Failure(kNoAlbumWindows);
    m_services.albumWindows->ShowSelectWindowModal();
    BuildAlbumPage(m_services.state.SelectedAlbumId, m_services.state.SelectedAlbumName);
    const std::string& name = m_services.state.SelectedAlbumName;
    actionStatus(name.empty() ? "Sent the album page to the maker's site." : "Sent the album page of \"" + name + "\" to the maker's site.");
}

void frmPreviewImages::ShowVideoPage() {
    // BuildVideoPage only fills PageHtml, so the page is written into the preview browser here.
    if (!BuildVideoPage()) return;
    WritePreviewDocument();
    actionStatus("Sent the video page of " + currentPageName() + " to the maker's site.");
}

bool frmPreviewImages::BuildAlbumPage(std::int16_t albumId, const std::string& albumName) {
    auto& state = m_services.state;
    // The id is written as a number by std::to_string, so the query needs no quoting.
    db::Recordset& rows = openAlbumQuery(state, kAlbumPagesQuery + std::to_string(albumId));
    std::string pages;
    // For the descriptions "a", "" and "b" the result is "a,,b"; for "" and "a" it is "a".
    while (!rows.eof()) {
        // A first empty (or Null) description adds nothing; a later one adds an empty item.
        if (pages.empty())
            pages = db::toText(rows.field("URL_Description"));
        else
            pages += "," + db::toText(rows.field("URL_Description"));
        rows.moveNext();
    }
    state.AlbumRecordset.reset();

    state.PageHtml = PostFormPage(albumName, state.SiteBaseUrl, kImagesPagePath, {{"websites", pages}}, state.AppPath);
    Diagnose(DiagnosticArea::Pages, [&] { return "album page of album " + std::to_string(albumId) + ": " + pages; });
    // The window goes on handling its events meanwhile.
    {
        // The scope keeps the waiting marker only through the pause, so it ends before the
        // document is written.
        const WaitingFor waiting(m_services.pump, "the album page");
        m_services.pump.sleepAndPump(kAlbumPageDelay);
    }
    WritePreviewDocument();
    // Always true; failures reach the caller as exceptions.
    return true;
}

}  // namespace tessaly
