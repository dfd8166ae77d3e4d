#include "preview_window/WebTools.h"

#include "shared/MakerSite.h"
#include "shared/MduGlobalProcedures.h"
#include "shared/ProgramTexts.h"
#include "shared/Translatable.h"

namespace tessaly {
namespace {

constexpr const char* kPdfRequestPath = "/engine?cURL=";
constexpr const char* kNoPageForPdf =
    TESSALY_TR_NOOP("Messages", "Save As Pdf needs the address of a page, and Tessaly has none. Pick a page in the Web Page menu, then try again.");
constexpr const char* kNoTabToSave =
    TESSALY_TR_NOOP("Messages", "Save Page saves the page from its tab in your browser, and Tessaly is linked to no tab. Open the page in your "
    "browser (started with its debugging port open) or pick it in the Web Page menu, then try again.");
constexpr const char* kPdfRequestTail =
    "&title=Save%20web%20pages%20to%20PDF%20from%20your%20Browser%20or%20add%20PDF%20Button%20on%20your%20Web%20Site"
    "&ref=bookmarklet";

}  // namespace

WebTools::WebTools(WebToolServices services) : m_services(std::move(services)) {}

// Every call opens one more window; the window stays open when the object is released.
void WebTools::openToolWindow(const std::string& tool, const std::string& address) {
    std::shared_ptr<BrowserApplication> browser = m_services.host.createBrowserApplication();
    browser->setVisible(true);
    browser->Navigate(addressForOtherPrograms(address));
    const std::string where = browser->openedIn();
    m_services.tellStatus(tool + " opened in " + (where.empty() ? "a new browser window" : where) + ".");
}

void WebTools::checkDomain() {
    openToolWindow("Check Domain", ToolWrapperPrefix() + WhoisServiceBase() + m_services.state.PageAddress);
}

void WebTools::internetSpeed() {
    openToolWindow("Internet Speed", ToolWrapperPrefix() + SpeedTestServiceAddress());
}

void WebTools::ipLocation() { openToolWindow("IP Location", ToolWrapperPrefix() + IpLocationServiceAddress()); }

// The request carries the full PageUrl (with its scheme); the empty page key is what stops it.
void WebTools::saveAsPdf() {
    const std::string request = PdfServiceBase() + kPdfRequestPath + m_services.state.PageUrl + kPdfRequestTail;
    if (m_services.state.PageAddress == "") {
        m_services.prompts.messageBox(kNoPageForPdf, kProgramTitle, MsgIcon::Exclamation);
        m_services.tellStatus("Save As Pdf did not run: there is no page address.");
        return;
    }
    openToolWindow("Save As Pdf", ToolWrapperPrefix() + request);
}

void WebTools::savePage() {
    const auto browser = m_services.state.CurrentBrowser;
    if (!browser) {
        m_services.prompts.messageBox(kNoTabToSave, kProgramTitle, MsgIcon::Exclamation);
        m_services.tellStatus("Save Page did not run: Tessaly is linked to no tab.");
        return;
    }
    browser->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER);
    const std::string path = browser->savedPath();
    m_services.tellStatus(path.empty() ? "Save Page: nothing was saved." : "Saved the page to " + path + ".");
}

// Opens in a new window of the linked browser, as the other tools do (the host falls back to the
// desktop's default browser when no browser is linked).
void WebTools::tutorial() { openToolWindow("Tutorial", productPageAddress()); }

}  // namespace tessaly
