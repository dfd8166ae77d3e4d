#pragma once

#include <QString>
#include <memory>

#include "browser_host/BrowserHost.h"
#include "extension/ExtensionProtocol.h"
#include "shared/Prompts.h"
#include "shared/ShellOpener.h"

// The person's browser as the program's browser host, reached through Tessaly's browser
// extension over native messaging (the browser started this program for one of its tabs).
//
// - Shell windows are all tabs of all the browser's windows, windows in the browser's order and
//   tabs in their order in the window. Tabs showing pages are web browser windows; extension
//   pages and developer tools are other shell windows.
// - Documents are read by injecting core's element reading function into the tab, one injection
//   per collection read (the extension's content script keeps every timing entry of the page, so
//   that one pass gives every size it timed); file sizes the page cannot tell (cross-origin images
//   without timing rights) the extension reads with its own rights, reporting its progress.
// - The tab list is one request; what the browser told about a tab is taken as current for half a
//   second, so reading a window's owner, address and title together is one round trip.
// - Pictures are fetched by the extension with the browser's rights (its cookies, its cache),
//   several at once, and come back as base64 in as many replies as their size needs.
// - Save As saves the page as one file at a path the person picks in Tessaly's own dialog: MHTML
//   where the browser captures pages (the Chromium family), else one HTML file with its images
//   and stylesheets inside (Firefox).
// - A new browser window is a new window of the same browser, or of the desktop's default browser
//   once the link has closed.
//
// Every request has a time limit, counted from its last progress note. A tab that closed, a page
// that refuses extensions (the browser's own pages, its add-on store), a tab that does not answer
// (showing a message box, or still loading, as the extension sees it) and a browser that quit
// give a Failure that says so. Once the browser has quit there are no windows.

namespace tessaly::extension {

class ExtensionTransport;

struct ExtensionOptions {
    int callTimeoutMs = 10000;  // each request without progress, reading a collection included
    int saveTimeoutMs = 60000;  // capturing a whole page for Save As
};

class ExtensionBrowserHost : public BrowserHost {
public:
    // `browser` names the browser for the status line ("Firefox ESR 128.5.0").
    ExtensionBrowserHost(ExtensionTransport& transport, QString browser, Prompts& prompts, ShellOpener& shell,
                         ExtensionOptions options = {});
    ~ExtensionBrowserHost() override;

    std::shared_ptr<ShellWindows> createShellWindows() override;
    std::shared_ptr<BrowserApplication> createBrowserApplication() override;
    // "Linked to Firefox ESR 128.5.0 through the Tessaly extension." or, once the browser has
    // gone, that it is linked to none and why.
    std::string describeLink() override;
    // The tab the browser started the program for, found by its id.
    std::shared_ptr<BrowserWindow> windowOfTab(std::int64_t tabId) override;
    // The extension lists the browser's windows in turn, each with its tabs in their order.
    bool listsTabsInBrowserOrder() const override { return true; }

private:
    ExtensionTransport& m_transport;
    QString m_browser;
    Prompts& m_prompts;
    ShellOpener& m_shell;
    ExtensionOptions m_options;
};

}  // namespace tessaly::extension
