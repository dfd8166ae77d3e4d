#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"
#include "gallery/ImageSaveList.h"
#include "shared/Prompts.h"
#include "shared/SharedState.h"
#include "shared/WaitPump.h"
#include "shared/Translatable.h"

namespace tessaly {

constexpr const char* kPageLoadTimeout = TESSALY_TR_NOOP("Messages", "The page did not finish loading in time, so the gallery was not built.");
constexpr const char* kPageContentTimeout = TESSALY_TR_NOOP("Messages", "The page showed no content in time, so the gallery was not built.");

// The parts the gallery builder works with.
struct GalleryServices {
    SharedState& state;
    Prompts& prompts;
    WaitPump& pump;
    // The upper bound of each wait for the hidden browser; a wait that passes it ends with a message.
    std::chrono::milliseconds waitBound;
    // The person's data folder: the gallery log goes there when the program runs installed, or
    // when the program folder cannot be written.
    std::string dataFolder;
    // An installed program writes nothing under its installation.
    bool installed;
    // The decimal separator of file sizes; empty: the person's locale.
    std::string decimalSeparator;
    // Takes the image addresses of a finished gallery (the slideshow's image list) while an album
    // database is open; may be empty.
    std::function<void(const std::vector<std::string>&)> keepImages;
};

// The gallery of a page: built from the document of the linked browser window or of a hidden
// browser into PageHtml (and, for the hidden browser, into the gallery log), and shown.
class GalleryBuilder {
public:
    explicit GalleryBuilder(GalleryServices services);

    // Gallery of the page shown by `window` (the browser window the lookup found), into PageHtml.
    // False, after a message, when the page has no image.
    bool buildFrom(BrowserWindow& window);
    // Gallery of the page loaded in `hidden`, into PageHtml and the gallery log. Waits (bounded)
    // until the page has content and is complete; false after a message when a wait passes its
    // bound or there is no image.
    bool buildFromLoadedPage(EmbeddedBrowser& hidden);
    // Writes PageHtml into `preview` as its document.
    void show(EmbeddedBrowser& preview);
    // The images of the last gallery built, as read for it; empty before the first.
    const std::vector<ImageEntry>& lastImages() const { return m_lastImages; }

private:
    // The head template with its stylesheet reference pointing into the program folder.
    std::string head();
    std::string decimalSeparator() const;
    // Builds the gallery of `images` into PageHtml, or says there are no images; true when built.
    bool store(const std::string& head, ElementCollection& images);
    // Hands the addresses of the finished gallery's images (lastImages) to keepImages.
    void keepImages();

    GalleryServices m_services;
    // Where the next gallery is written: the memory of the page before the current one.
    std::string m_galleryText;
    std::vector<ImageEntry> m_lastImages;
};

}  // namespace tessaly
