#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "album_store/AlbumStore.h"
#include "album_store/AlbumTransfer.h"
#include "album_store/AlbumWindowLauncher.h"
#include "browser_host/BrowserHost.h"
#include "gallery/GalleryBuilder.h"
#include "page_generators/AlbumPageBuilder.h"
#include "page_generators/SlideShowBuilder.h"
#include "page_generators/SlideShowTemplate.h"
#include "page_generators/VideoPageBuilder.h"
#include "preview_window/WebTools.h"
#include "shared/AppControl.h"
#include "shared/MduGlobalProcedures.h"
#include "shared/ProcessStarter.h"
#include "shared/ProgramTexts.h"
#include "shared/Prompts.h"
#include "shared/Registry.h"
#include "shared/SharedState.h"
#include "shared/ShellOpener.h"
#include "shared/WaitPump.h"
#include "startup/NormalizeAddress.h"

namespace tessaly {

class frmAbout;

// What the preview window's widget does for its logic.
class PreviewView {
public:
    virtual ~PreviewView() = default;
    // Closes the window; closing runs frmPreviewImages::Form_Unload (as the close box does).
    virtual void closeView() = 0;
    // Replaces the entries of the Web Page list, in the host's order; `current` is the entry of
    // the page the window works on (-1: none).
    virtual void setPageList(const std::vector<PageListEntry>& pages, int current) = 0;
    // Shows the browser link and the page the window works on in the status bar.
    virtual void setLinkStatus(const std::string& text) = 0;
    // Shows how the last action ended (or why it could not run) in the status bar.
    virtual void setActionStatus(const std::string& text) { (void)text; }
};

// The outside parts the preview window works with.
struct PreviewServices {
    SharedState& state;
    BrowserHost& host;
    Prompts& prompts;
    AppControl& app;
    WaitPump& pump;
    ShellOpener& shell;
    AlbumWindowLauncher* albumWindows = nullptr;
    // The dialogs of File > Export Albums… and Import Bookmarks…; without them the entries do
    // nothing.
    AlbumTransferDialogs* albumTransfer = nullptr;
    // The upper bound of each wait for a browser; a wait that passes it ends with a message.
    std::chrono::milliseconds waitBound = std::chrono::seconds(60);
    // The person's data folder: the gallery log goes there when the program runs installed, or
    // when the program folder cannot be written.
    std::string dataFolder = {};
    // An installed program writes nothing under its installation: the gallery log always goes to
    // the data folder. A program in its build tree writes the log beside itself.
    bool installed = false;
    // The decimal separator of gallery file sizes; empty: the person's locale.
    std::string decimalSeparator = {};
    // What the About window's System Info button reads and starts; without them it reports the
    // system information program unavailable.
    Registry* registry = nullptr;
    ProcessStarter* processes = nullptr;
};

// The three embedded browsers of the window.
struct PreviewBrowsers {
    EmbeddedBrowser& wbPreviewImages;
    EmbeddedBrowser& wbCreateImagee;
    EmbeddedBrowser& wbAdvertisement;
};

constexpr const char* kLinkImagePreview = "LinkImagePreview";
constexpr const char* kAddonsMgr = "AddonsMgr";
// "The page " ADDRESS " could not be loaded (" REASON "), so the gallery was not built."
constexpr const char* kPageNotLoadedBefore = "The page ";
constexpr const char* kPageNotLoadedMiddle = " could not be loaded (";
constexpr const char* kPageNotLoadedAfter = "), so the gallery was not built.";

// The logic of the main window: its load, unload and key steps and the web tool commands. The
// pages it shows come from the page builders it owns (gallery, slideshow, video page, album
// page); their operations here only hand on. Its widget forwards every event here.
class frmPreviewImages : public Window {
public:
    frmPreviewImages(PreviewServices services, PreviewBrowsers browsers, PreviewView& view);
    ~frmPreviewImages() override;

    // Gallery of the page shown by CurrentBrowser, into PageHtml.
    bool CreateImagePreview();
    // Gallery of the page loaded in the hidden browser, into PageHtml and the gallery log.
    bool CreateUrlImagePreview();

    void cmbWebPage_Click(const std::string& entry);
    void cmdCheckDomain_Click();
    void cmdClose_Click();
    void cmdInternetSpeed_Click();
    void cmdIpLocation_Click();
    void cmdSaveAsPDF_Click();
    void cmdSavePage_Click();
    void cmdTutorial_Click();
    void Form_KeyDown(std::int16_t keyCode);
    void Form_Load();
    void LoadAdvertisement();
    // The unload step; the widget calls it when the window closes, by any way.
    void Form_Unload();
    void FillPageList();
    void FindBrowserWindow(std::string target);
    void ShowAlbumPage();
    void ShowSlideShow();
    void ShowAdPage();
    bool BuildVideoPage();
    // Builds the video page and shows it in the preview browser, which posts it.
    void showVideoPage();
    bool BuildSlideShow();
    bool BuildAlbumPage(std::int16_t albumId, const std::string& albumName);
    // Puts PageHtml into the preview browser as its document.
    void WritePreviewDocument();
    // Shows the gallery left in PageHtml in the preview browser.
    void showGallery();
    // Opens the add window for the current page.
    void showAddToAlbum();
    // File > Export Albums…: writes the albums chosen as a bookmark file or as JSON.
    void exportAlbums();
    // File > Import Bookmarks…: reads a browser's bookmark file or Tessaly's JSON into the albums.
    void importBookmarks();
    // A page in one of the window's browsers asked for a new window (a thumbnail's full image, a
    // link with a target): the address opens in a new window of the linked browser, else in the
    // desktop's default browser.
    void openNewWindow(const std::string& address);

    // Unloads the window (Close, Escape).
    void Unload() override;

    // The About window, created (without being shown) the first time it is needed; it stays.
    frmAbout& aboutForm();
    // Whether the About window has been created.
    bool aboutFormLoaded() const { return m_about != nullptr; }

    // Runs an event handler of the window: a failure that it raises is shown to the person in a
    // message box titled "Varrow" instead of ending the program, and in the status line. A wait
    // the person stopped is told in the status line only.
    void runHandler(const std::function<void()>& handler);
    // Runs the handler of an action the person chose (a button, a menu entry), then tells the
    // status line how the link and the page stand.
    void runAction(const std::function<void()>& handler);

    // Tells the status line which browser the window is linked to and which page it works on.
    void refreshLinkStatus();
    // The page the window works on, for the status line: its title, else its address.
    std::string pageStatus();
    // Shows the gallery of the page the window works on (Pages, Image Gallery of This Page).
    void showGalleryOfCurrentPage();
    // The images to offer for saving: those of the gallery built last, else those of the page
    // the window works on, read now; `title` becomes the page's title (else its address).
    // False after a message when there is no page or it has no image.
    bool imagesToSave(std::vector<ImageEntry>& images, std::string& title);

    SharedState& state() { return m_services.state; }
    const PreviewServices& services() const { return m_services; }
    const PreviewBrowsers& browsers() const { return m_browsers; }

private:
    // Tells the status line how an action ended.
    void actionStatus(const std::string& text) { m_view.setActionStatus(text); }
    // The title of the page the window works on, else its address.
    std::string currentPageName();
    // Why there is no gallery of the page: it is not open in the linked browser, and how to pick one.
    std::string pageNotOpenMessage();
    // The album store over the shared state's album database.
    AlbumStore albums();
    // Keeps the addresses of a finished gallery's images as the slideshow's image list.
    void keepGalleryImages(const std::vector<std::string>& addresses);

    PreviewServices m_services;
    PreviewBrowsers m_browsers;
    PreviewView& m_view;
    std::unique_ptr<frmAbout> m_about;
    // The page the last pick from the Web Page list looked for; empty before any pick.
    std::string m_lastLookup;
    // The browser tab the last gallery was read from; none after a gallery of an address. Its
    // gallery and the slideshow show the pictures that tab holds.
    std::shared_ptr<BrowserWindow> m_galleryWindow;
    GalleryBuilder m_gallery;
    SlideShowBuilder m_slideShow;
    VideoPageBuilder m_videoPage;
    AlbumPageBuilder m_albumPage;
    WebTools m_webTools;
};

}  // namespace tessaly
