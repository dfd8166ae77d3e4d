#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shared/Database.h"

namespace tessaly {

// The browser window the page is linked to (browser_host/BrowserHost.h).
class BrowserWindow;

// The program's shared state: one object, created by the program's start and handed to every
// window and operation that reads or writes it.
struct SharedState {
    std::string PageUrl;      // the page address as given on the command line, trimmed
    std::string PageAddress;  // the page key: PageUrl with everything up to the last "//" removed
    std::shared_ptr<BrowserWindow> CurrentBrowser;  // the browser window showing the page, or none
    std::string SiteBaseUrl;  // MakerSiteRoot + "/Quillet"
    std::string PageHtml;     // the page most recently built by a generator
    std::string LaunchMode;   // "", "LinkImagePreview" or "AddonsMgr"
    std::int16_t KeepAlive = 0;
    std::string AdAddress;
    std::int16_t SelectedAlbumId = 0;
    std::string SelectedAlbumName;
    std::string PageFileName;
    std::string PageFileTitle;
    std::shared_ptr<db::Connection> AlbumConnection;
    std::unique_ptr<db::Recordset> AlbumRecordset;
    // The folder the program's resources ship in (ps.css, Images/), without a trailing separator.
    std::string AppPath;
};

}  // namespace tessaly
