#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "browser_host/BrowserHost.h"
#include "devtools/DevToolsEndpoint.h"
#include "shared/Prompts.h"
#include "shared/ShellOpener.h"

// The person's own Chromium-family browser (Chromium, Chrome, Edge, Brave) as the program's
// browser host, reached through its DevTools port on loopback.
//
// - Shell windows are the browser's targets in the browser's own order (Target.getTargets).
//   Tabs (type "page", not DevTools or extension pages) are the web browser windows; browser UI
//   pieces, workers, frames and extension pages are other shell windows.
// - Documents are read by evaluating core's element scripts in the tab, one evaluation per
//   collection read.
// - Pictures come from what the tab has loaded (Page.getResourceContent for the images of its
//   resource tree whose load has ended, asked for together), else are fetched inside the page
//   (Runtime.evaluate, a few pictures per evaluation, the evaluations together).
// - Save As saves the tab's page as one MHTML file at a path the person picks in Tessaly's own
//   dialog; a new browser window is a new window of the same browser, or of the desktop's
//   default browser when none is linked.
//
// Every call has a timeout; a browser that went away, a tab that closed and a tab that does not
// answer (one showing alert(), for instance) give a Failure that says so. A browser that is not
// running at all simply has no windows.

namespace tessaly::devtools {

class DevToolsLink;

struct DevToolsOptions {
    int connectTimeoutMs = 3000;  // reaching the port and opening the socket
    int callTimeoutMs = 10000;    // each command, reading a collection included
    int saveTimeoutMs = 60000;    // capturing a whole page for Save As
};

class DevToolsBrowserHost : public BrowserHost {
public:
    DevToolsBrowserHost(DevToolsEndpoint endpoint, Prompts& prompts, ShellOpener& shell, DevToolsOptions options = {});
    ~DevToolsBrowserHost() override;

    // The browser's targets now. With an endpoint that is refused (not on loopback), or no
    // browser listening, there are none; a browser that answers wrongly or not in time is a
    // Failure.
    std::shared_ptr<ShellWindows> createShellWindows() override;
    // A window that opens its address in a new window of the linked browser, or through the
    // desktop's default browser when no browser is linked. Never throws itself; Navigate does
    // when neither can open the address.
    std::shared_ptr<BrowserApplication> createBrowserApplication() override;
    // "Linked to Chrome/156.0... at 127.0.0.1:9222." or why not and how to start a browser.
    std::string describeLink() override;
    // Told when a connection to the browser opens and when the browser closes it.
    void watchLink(std::function<void()> changed) override;

    // Connects when not connected; throws Failure saying why no browser can be reached and how
    // to start one (refused address included).
    void checkLink();

    const DevToolsEndpoint& endpoint() const { return m_endpoint; }

private:
    std::shared_ptr<DevToolsLink> link();
    std::string startHint() const;
    void linkChanged();

    DevToolsEndpoint m_endpoint;
    Prompts& m_prompts;
    ShellOpener& m_shell;
    DevToolsOptions m_options;
    std::shared_ptr<DevToolsLink> m_link;
    std::function<void()> m_linkChanged;
    QObject m_context;  // ends the calls of linkChanged() that are still due when the host goes
};

}  // namespace tessaly::devtools
