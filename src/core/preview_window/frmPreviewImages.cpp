#include "preview_window/frmPreviewImages.h"

#include "album_store/AlbumName.h"
#include "gallery/GalleryPage.h"
#include "page_generators/PreviewDocument.h"
#include "preview_window/frmAbout.h"
#include "shared/ShowFailure.h"
#include "shared/Diagnostics.h"
#include "shared/Failure.h"
#include "shared/MakerSite.h"
#include "shared/Text.h"
#include "startup/MduMain.h"
#include "startup/NormalizeAddress.h"

namespace tessaly {
namespace {

// Puts the default pointer back however the load step ends.
class PointerRestorer {
public:
    explicit PointerRestorer(AppControl& app) : m_app(app) {}
    ~PointerRestorer() { m_app.setMousePointer(vbDefault); }

private:
    AppControl& m_app;
};

constexpr const char* kNoAlbumWindows = "The album windows are not available.";
constexpr const char* kImageListNotSaved = "The gallery's images could not be saved as the slideshow's image list: ";
constexpr const char* kPageNotOpenBefore = "The page ";
constexpr const char* kPageNotOpenAfter =
    " is not open in the linked browser. Open it there, or pick one of the browser's open pages from the Web Page "
    "menu.";
constexpr const char* kNoPageChosen = "No page is chosen. Pick one of the browser's open pages from the Web Page menu.";

}  // namespace

frmPreviewImages::frmPreviewImages(PreviewServices services, PreviewBrowsers browsers, PreviewView& view)
    : m_services(services),
      m_browsers(browsers),
      m_view(view),
      m_gallery({m_services.state, m_services.prompts, m_services.pump, m_services.waitBound,
                 m_services.dataFolder, m_services.installed, m_services.decimalSeparator,
                 [this](const std::vector<std::string>& addresses) { keepGalleryImages(addresses); }}),
      m_slideShow(m_services.state, m_services.prompts, m_browsers.wbPreviewImages),
      m_videoPage(m_services.state, m_services.prompts),
      m_albumPage(m_services.state, m_services.pump, m_browsers.wbPreviewImages),
      m_webTools({m_services.state, m_services.host, m_services.prompts, m_services.shell,
                  [this](const std::string& text) { actionStatus(text); }}) {
    // The status line follows the browser as it comes and goes.
    m_services.host.watchLink([this] { refreshLinkStatus(); });
}

frmPreviewImages::~frmPreviewImages() { m_services.host.watchLink({}); }

bool frmPreviewImages::CreateImagePreview() {
    // Held here: the window may be let go of meanwhile (the gallery waits for the browser).
    const std::shared_ptr<BrowserWindow> window = m_services.state.CurrentBrowser;
    if (!window) {
        m_services.prompts.messageBox(pageNotOpenMessage(), kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    if (!m_gallery.buildFrom(*window)) return false;
    m_galleryWindow = window;
    return true;
}

std::string frmPreviewImages::pageNotOpenMessage() {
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

bool frmPreviewImages::CreateUrlImagePreview() {
    if (!m_gallery.buildFromLoadedPage(m_browsers.wbCreateImagee)) return false;
    m_galleryWindow.reset();
    return true;
}

void frmPreviewImages::showGallery() {
    std::vector<std::string> addresses;
    std::vector<std::int64_t> bytes;
    addresses.reserve(m_gallery.lastImages().size());
    bytes.reserve(m_gallery.lastImages().size());
    for (const ImageEntry& image : m_gallery.lastImages()) {
        addresses.push_back(image.address);
        bytes.push_back(image.bytes);
    }
    m_browsers.wbPreviewImages.takePicturesFrom(m_galleryWindow, std::move(addresses), std::move(bytes));
    m_gallery.show(m_browsers.wbPreviewImages);
}

void frmPreviewImages::ShowSlideShow() {
    if (BuildSlideShow()) actionStatus("Playing the slideshow of the last image gallery.");
}

bool frmPreviewImages::BuildSlideShow() {
    std::vector<std::string> images = albums().slideShowImages();
    // The slideshow plays the last gallery's pictures: from the tab they were read from.
    if (!images.empty()) m_browsers.wbPreviewImages.takePicturesFrom(m_galleryWindow, images);
    return m_slideShow.build(images);
}

bool frmPreviewImages::BuildVideoPage() { return m_videoPage.build(); }

void frmPreviewImages::showVideoPage() {
    if (!BuildVideoPage()) return;
    WritePreviewDocument();
    actionStatus("Sent the video page of " + currentPageName() + " to " + makerSiteDescription() + ".");
}

bool frmPreviewImages::BuildAlbumPage(std::int16_t albumId, const std::string& albumName) {
    return m_albumPage.build(albumId, albumName, albums().albumPageAddresses(albumId));
}

void frmPreviewImages::cmdCheckDomain_Click() { m_webTools.checkDomain(); }

void frmPreviewImages::cmdInternetSpeed_Click() { m_webTools.internetSpeed(); }

void frmPreviewImages::cmdIpLocation_Click() { m_webTools.ipLocation(); }

void frmPreviewImages::cmdSaveAsPDF_Click() { m_webTools.saveAsPdf(); }

void frmPreviewImages::cmdSavePage_Click() { m_webTools.savePage(); }

void frmPreviewImages::cmdTutorial_Click() { m_webTools.tutorial(); }

void frmPreviewImages::WritePreviewDocument() { writePreviewDocument(m_browsers.wbPreviewImages, m_services.state.PageHtml); }

void frmPreviewImages::ShowAlbumPage() {
    if (!m_services.albumWindows) throw Failure(kNoAlbumWindows);
    m_services.albumWindows->showSelectWindowModal();
    // A name stored before names were limited can be far longer than a page title or an address
    // may be: the page carries it shortened to the longest name that can be entered.
    BuildAlbumPage(m_services.state.SelectedAlbumId,
                   shortAlbumName(m_services.state.SelectedAlbumName, kMaxAlbumNameChars));
    const std::string name = shortAlbumName(m_services.state.SelectedAlbumName, 80);
    actionStatus(name.empty() ? "Sent the album page to " + makerSiteDescription() + "."
                              : "Sent the album page of \"" + name + "\" to " + makerSiteDescription() + ".");
}

// File > "Add Page to Album..." opens the add window, which files PageAddress in the album the
// person picks.
void frmPreviewImages::showAddToAlbum() {
    if (!m_services.albumWindows) return;
    m_services.albumWindows->showAddWindow();
    const std::string album = m_services.albumWindows->filedAlbum();
    actionStatus(album.empty() ? "Add Page to Album: nothing was filed."
                               : "Filed " + m_services.state.PageAddress + " in the album \"" +
                                     shortAlbumName(album, 80) + "\".");
}

void frmPreviewImages::exportAlbums() {
    if (!m_services.albumTransfer) return;
    actionStatus(AlbumTransfer(m_services.state, m_services.prompts, *m_services.albumTransfer).exportAlbums());
}

void frmPreviewImages::importBookmarks() {
    if (!m_services.albumTransfer) return;
    actionStatus(AlbumTransfer(m_services.state, m_services.prompts, *m_services.albumTransfer).importBookmarks());
}

AlbumStore frmPreviewImages::albums() { return AlbumStore(m_services.state, m_services.prompts); }

void frmPreviewImages::keepGalleryImages(const std::vector<std::string>& addresses) {
    try {
        albums().replaceImageList(addresses);
    } catch (const std::exception& failure) {
        diagnose(DiagnosticArea::Albums,
                 [&] { return std::string("the slideshow's image list was kept: ") + failure.what(); });
        // The gallery stands without it; the slideshow keeps the list it had.
        m_services.prompts.messageBox(kImageListNotSaved + std::string(failure.what()), kProgramTitle,
                                      MsgIcon::Exclamation);
    }
}

void frmPreviewImages::Form_Load() {
    auto& state = m_services.state;
    m_services.app.setMousePointer(vbHourglass);
    PointerRestorer restorer(m_services.app);

    // The window's layout gives the preview browser the room above the buttons; the other two
    // browsers are never shown.

    bool galleryShown = false;
    if (state.LaunchMode == kLinkImagePreview) {
        // A failure of the address gallery is reported and the window opens as usual.
        const WaitingFor waiting(m_services.pump, state.PageAddress);
        runHandler([&] {
            // The whole address as given: the page key has lost its scheme (and a local file its
            // leading "/"), so loading the key would load another page or none.
            m_browsers.wbCreateImagee.Navigate(state.PageUrl);
            const bool loaded = waitWhile(
                m_services.pump, [this] { return m_browsers.wbCreateImagee.Busy(); }, m_services.waitBound);
            if (!loaded) {
                m_services.prompts.messageBox(kPageLoadTimeout, kProgramTitle, MsgIcon::Exclamation);
                return;
            }
            // The browser's error page is no gallery of the address, and no record for the log.
            const std::string failure = m_browsers.wbCreateImagee.loadError();
            if (!failure.empty()) {
                m_services.prompts.messageBox(
                    kPageNotLoadedBefore + state.PageUrl + kPageNotLoadedMiddle + failure + kPageNotLoadedAfter,
                    kProgramTitle, MsgIcon::Exclamation);
                return;
            }
            const std::string before = state.PageHtml;
            bool built = false;
            try {
                built = CreateUrlImagePreview();
            } catch (...) {
                // A gallery that is built but could not be logged is still shown, then reported.
                if (state.PageHtml != before) {
                    showGallery();
                    galleryShown = true;
                }
                throw;
            }
            if (built) {
                showGallery();
                galleryShown = true;
                actionStatus("Showing the image gallery of " + state.PageAddress + ".");
            }
        });
    }

    // The finished gallery stays in view; otherwise the window opens on the advertisement.
    if (!galleryShown) m_browsers.wbPreviewImages.Navigate(advertisementPageAddress());
    refreshLinkStatus();
}

void frmPreviewImages::Form_Unload() {
    auto& state = m_services.state;
    if (!text::trim(state.PageAddress).empty() && state.KeepAlive == 0 && state.LaunchMode != kAddonsMgr) {
        m_services.app.endProgram();
        return;
    }
    state.KeepAlive = 0;
}

void frmPreviewImages::Unload() { m_view.closeView(); }

void frmPreviewImages::Form_KeyDown(std::int16_t keyCode) { CloseOnEscape(keyCode, *this); }

void frmPreviewImages::cmdClose_Click() { Unload(); }

// After a pick every button acts on the picked page: Save Page and the gallery through
// CurrentBrowser, and Check Domain, Save As Pdf and filing through PageUrl and PageAddress, which
// take the picked tab's address (the page key as start-up makes it from a command line). A pick
// whose tab has gone leaves them as they were; the gallery then says it cannot be built.
void frmPreviewImages::cmbWebPage_Click(const std::string& entry) {
    auto& state = m_services.state;
    FindBrowserWindow(entry);
    if (state.CurrentBrowser) {
        state.PageUrl = text::trim(state.CurrentBrowser->LocationURL());
        const auto lastDoubleSlash = state.PageUrl.rfind("//");
        state.PageAddress =
            lastDoubleSlash == std::string::npos ? state.PageUrl : state.PageUrl.substr(lastDoubleSlash + 2);
    }
    showGalleryOfCurrentPage();
}

void frmPreviewImages::showGalleryOfCurrentPage() {
    if (!CreateImagePreview()) return;
    showGallery();
    actionStatus("Showing the image gallery of " + currentPageName() + ".");
}

bool frmPreviewImages::imagesToSave(std::vector<ImageEntry>& images, std::string& title) {
    if (!m_gallery.lastImages().empty()) {
        images = m_gallery.lastImages();
        title = currentPageName();
        return true;
    }
    const std::shared_ptr<BrowserWindow> window = m_services.state.CurrentBrowser;
    if (!window) {
        m_services.prompts.messageBox(pageNotOpenMessage(), kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    const auto document = window->Document();
    if (!document) throw Failure("The page of the browser window could not be read.");
    images = readImageEntries(*document->images());
    if (images.empty()) {
        m_services.prompts.messageBox(kNoImagesMessage, kProgramTitle, MsgIcon::Exclamation);
        return false;
    }
    title = currentPageName();
    return true;
}

void frmPreviewImages::FindBrowserWindow(std::string target) {
    m_lastLookup = target;
    lookUpBrowserWindow(m_services.host, target, m_services.state.CurrentBrowser);
}

// The page the window works on is the first entry with its address: the entry a pick of that
// address would find again.
void frmPreviewImages::FillPageList() {
    std::vector<PageListEntry> pages = listBrowserPageEntries(m_services.host);
    arrangePageList(pages, m_services.host.listsTabsInBrowserOrder());
    int current = -1;
    try {
        if (m_services.state.CurrentBrowser) {
            const std::string shown = NormalizeAddress(m_services.state.CurrentBrowser->LocationURL());
            for (std::size_t i = 0; i < pages.size() && current < 0; ++i)
                if (pages[i].text == shown) current = static_cast<int>(i);
        }
    } catch (const Stopped&) {
        throw;
    } catch (const std::exception&) {
        // Its tab has gone: no entry is the current one.
    }
    m_view.setPageList(pages, current);
}

void frmPreviewImages::LoadAdvertisement() {
    auto& state = m_services.state;
    if (state.AdAddress.empty()) state.AdAddress = "about:blank";
    m_browsers.wbAdvertisement.Navigate(state.AdAddress);
}

void frmPreviewImages::ShowAdPage() { m_browsers.wbPreviewImages.Navigate(advertisementPageAddress()); }

void frmPreviewImages::openNewWindow(const std::string& address) {
    auto window = m_services.host.createBrowserApplication();
    window->setVisible(true);
    window->Navigate(address);
}

frmAbout& frmPreviewImages::aboutForm() {
    if (!m_about)
        m_about = std::make_unique<frmAbout>(
            AboutServices{&m_services.prompts, m_services.registry, m_services.processes});
    return *m_about;
}

void frmPreviewImages::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Stopped& stopped) {
        actionStatus(stopped.what());
    } catch (const std::exception& failure) {
        actionStatus(failure.what());
        showFailure(m_services.prompts, failure, MsgIcon::Exclamation);
    }
}

void frmPreviewImages::runAction(const std::function<void()>& handler) {
    actionStatus({});
    runHandler(handler);
    refreshLinkStatus();
}

void frmPreviewImages::refreshLinkStatus() {
    std::string status;
    try {
        status = m_services.host.describeLink();
    } catch (const std::exception& failure) {
        status = failure.what();
    }
    m_view.setLinkStatus(status + "  " + pageStatus());
}

std::string frmPreviewImages::currentPageName() {
    const auto& browser = m_services.state.CurrentBrowser;
    if (!browser) return m_services.state.PageAddress;
    const std::string title = browser->LocationName();
    return text::trim(title).empty() ? browser->LocationURL() : title;
}

std::string frmPreviewImages::pageStatus() {
    const auto& state = m_services.state;
    if (state.CurrentBrowser) {
        try {
            return "Page: " + currentPageName();
        } catch (const std::exception&) {
            return "Page: its tab has closed; pick one in the Web Page menu.";
        }
    }
    if (!text::trim(state.PageAddress).empty()) return "Page: " + state.PageAddress + " (no tab of the browser shows it)";
    return "No page: pick one in the Web Page menu.";
}

}  // namespace tessaly
