#include "preview_window/frmPreviewImages.h"
#include "shared/MakerSite.h"

// The web tool buttons. Four of them open a new browser window on an address made of the maker's
// wrapper script, a service and the page; nothing in it is escaped, since the wrapper script takes
// the address as it stands. Failures of the browser host pass to the caller (runHandler reports
// them to the person).

namespace tessaly {
namespace {

constexpr const char* kPdfRequestPath = "/engine?cURL=";
constexpr const char* kPdfRequestTail =
    "&title=Save%20web%20pages%20to%20PDF%20from%20your%20Browser%20or%20add%20PDF%20Button%20on%20your%20Web%20Site"
    "&ref=bookmarklet";

// Every call opens one more window; the window stays open when the object is released.
void openInNewBrowserWindow(BrowserHost& host, const std::string& address) {
    std::shared_ptr<BrowserApplication> browser = host.createBrowserApplication();
    browser->setVisible(true);
    browser->Navigate(address);
}

}  // namespace

void frmPreviewImages::cmdCheckDomain_Click() {
    openInNewBrowserWindow(m_services.host, ToolWrapperPrefix() + WhoisServiceBase() + m_services.state.PageAddress);
}

void frmPreviewImages::cmdInternetSpeed_Click() {
    openInNewBrowserWindow(m_services.host, ToolWrapperPrefix() + SpeedTestServiceAddress());
}

void frmPreviewImages::cmdIpLocation_Click() {
    openInNewBrowserWindow(m_services.host, ToolWrapperPrefix() + IpLocationServiceAddress());
}

// The request carries the full PageUrl (with its scheme); the empty page key is what stops it.
void frmPreviewImages::cmdSaveAsPDF_Click() {
    const std::string request = PdfServiceBase() + kPdfRequestPath + m_services.state.PageUrl + kPdfRequestTail;
    if (m_services.state.PageAddress == "") return;
    openInNewBrowserWindow(m_services.host, ToolWrapperPrefix() + request);
}

void frmPreviewImages::cmdSavePage_Click() {
    if (!m_services.state.CurrentBrowser) return;
    m_services.state.CurrentBrowser->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER);
}

// Opens in the desktop's default browser; whether a handler started is not examined.
void frmPreviewImages::cmdTutorial_Click() { m_services.shell.open(ProductPageAddress()); }

}  // namespace tessaly
