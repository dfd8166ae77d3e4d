#include "preview_window/frmPreviewImages.h"

#include "page_generators/PreviewDocument.h"
#include "preview_window/frmAbout.h"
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

}  // namespace

frmPreviewImages::frmPreviewImages(PreviewServices services, PreviewBrowsers browsers, PreviewView& view)
    : m_services(services),
      m_browsers(browsers),
      m_view(view),
      m_gallery({m_services.state, m_services.prompts, m_services.pump, m_services.waitBound,
                 m_services.dataFolder, m_services.decimalSeparator,
                 [this] { return AboutForm().txtBaseHtmlCode(); },
                 [this](const std::vector<std::string>& addresses) { keepGalleryImages(addresses); }}),
      m_slideShow(m_services.state, m_services.prompts, m_browsers.wbPreviewImages,
                  [this] { return m_view.txtHtmlCode(); }),
      m_videoPage(m_services.state, m_services.prompts),
      m_albumPage(m_services.state, m_services.pump, m_browsers.wbPreviewImages) {}

frmPreviewImages::~frmPreviewImages() = default;

bool frmPreviewImages::CreateImagePreview() { return m_gallery.buildFromCurrentBrowser(); }

bool frmPreviewImages::CreateUrlImagePreview() { return m_gallery.buildFromLoadedPage(m_browsers.wbCreateImagee); }

void frmPreviewImages::ShowGallery() { m_gallery.show(m_browsers.wbPreviewImages); }

void frmPreviewImages::ShowSlideShow() { BuildSlideShow(); }

bool frmPreviewImages::BuildSlideShow() { return m_slideShow.build(albums().slideShowImages()); }

bool frmPreviewImages::BuildVideoPage() { return m_videoPage.build(); }

bool frmPreviewImages::BuildAlbumPage(std::int16_t albumId, const std::string& albumName) {
    return m_albumPage.build(albumId, albumName, albums().albumPageAddresses(albumId));
}

void frmPreviewImages::WritePreviewDocument() { writePreviewDocument(m_browsers.wbPreviewImages, m_services.state.PageHtml); }

void frmPreviewImages::ShowAlbumPage() {
    if (!m_services.albumWindows) throw Failure(kNoAlbumWindows);
    m_services.albumWindows->ShowSelectWindowModal();
    BuildAlbumPage(m_services.state.SelectedAlbumId, m_services.state.SelectedAlbumName);
}

// File > "Add Page to Album..." opens the add window, which files PageAddress in the album the
// person picks.
void frmPreviewImages::ShowAddToAlbum() {
    if (m_services.albumWindows) m_services.albumWindows->ShowAddWindow();
}

AlbumStore frmPreviewImages::albums() { return AlbumStore(m_services.state, m_services.prompts); }

void frmPreviewImages::keepGalleryImages(const std::vector<std::string>& addresses) {
    try {
        albums().ReplaceImageList(addresses);
    } catch (const std::exception& failure) {
        Diagnose(DiagnosticArea::Albums,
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

    m_browsers.wbPreviewImages.setHeight(9350);
    m_browsers.wbPreviewImages.setWidth(10250);
    m_browsers.wbPreviewImages.setTop(300);
    m_browsers.wbPreviewImages.setLeft(80);
    m_browsers.wbAdvertisement.setTop(-3000);
    m_browsers.wbCreateImagee.setTop(-3000);

    bool galleryShown = false;
    if (state.LaunchMode == kLinkImagePreview) {
        // A failure of the address gallery is reported and the window opens as usual.
        runHandler([&] {
            m_browsers.wbCreateImagee.Navigate(state.PageAddress);
            const bool loaded = waitWhile(
                m_services.pump, [this] { return m_browsers.wbCreateImagee.Busy(); }, m_services.waitBound);
            if (!loaded) {
                m_services.prompts.messageBox(kPageLoadTimeout, kProgramTitle, MsgIcon::Exclamation);
                return;
            }
            const std::string before = state.PageHtml;
            bool built = false;
            try {
                built = CreateUrlImagePreview();
            } catch (...) {
                // A gallery that is built but could not be logged is still shown, then reported.
                if (state.PageHtml != before) {
                    ShowGallery();
                    galleryShown = true;
                }
                throw;
            }
            if (built) {
                ShowGallery();
                galleryShown = true;
            }
        });
    }

    // The finished gallery stays in view; otherwise the window opens on the advertisement.
    if (!galleryShown) m_browsers.wbPreviewImages.Navigate(AdvertisementPageAddress());
    RefreshLinkStatus();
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

void frmPreviewImages::cmbWebPage_Click(const std::string& entry) {
    FindBrowserWindow(entry);
    if (CreateImagePreview()) ShowGallery();
}

void frmPreviewImages::FindBrowserWindow(std::string target) {
    LookUpBrowserWindow(m_services.host, target, m_services.state.CurrentBrowser);
}

void frmPreviewImages::FillPageList() { m_view.setPageList(ListBrowserPages(m_services.host)); }

void frmPreviewImages::LoadAdvertisement() {
    auto& state = m_services.state;
    if (state.AdAddress.empty()) state.AdAddress = "about:blank";
    m_browsers.wbAdvertisement.Navigate(state.AdAddress);
}

void frmPreviewImages::ShowAdPage() { m_browsers.wbPreviewImages.Navigate(AdvertisementPageAddress()); }

frmAbout& frmPreviewImages::AboutForm() {
    if (!m_about)
        m_about = std::make_unique<frmAbout>(
            AboutServices{&m_services.prompts, m_services.registry, m_services.processes});
    return *m_about;
}

void frmPreviewImages::runHandler(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const std::exception& failure) {
        m_services.prompts.messageBox(failure.what(), kProgramTitle, MsgIcon::Exclamation);
    }
}

void frmPreviewImages::RefreshLinkStatus() {
    std::string status;
    try {
        status = m_services.host.describeLink();
    } catch (const std::exception& failure) {
        status = failure.what();
    }
    m_view.setLinkStatus(status);
}

}  // namespace tessaly
