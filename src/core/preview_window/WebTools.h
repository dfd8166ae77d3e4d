#pragma once

#include <functional>
#include <string>

#include "browser_host/BrowserHost.h"
#include "shared/Prompts.h"
#include "shared/SharedState.h"
#include "shared/ShellOpener.h"

namespace tessaly {

// The parts the web tool buttons work with.
struct WebToolServices {
    SharedState& state;
    BrowserHost& host;
    Prompts& prompts;
    ShellOpener& shell;
    // Tells the status line how a tool's action ended.
    std::function<void(const std::string&)> tellStatus;
};

// The web tool buttons. Four of them open a new browser window on an address made of the maker's
// wrapper script, a service and the page; nothing in it is escaped, since the wrapper script takes
// the address as it stands. Failures of the browser host pass to the caller, which reports them.
class WebTools {
public:
    explicit WebTools(WebToolServices services);

    // Whois of PageAddress.
    void checkDomain();
    void internetSpeed();
    void ipLocation();
    // The PDF service's page of PageUrl; nothing but a message when there is no page address.
    void saveAsPdf();
    // Save Page of the linked tab; nothing but a message when there is none.
    void savePage();
    // The product page, in the desktop's default browser.
    void tutorial();

private:
    // Opens `address` in a new browser window and says where it opened.
    void openToolWindow(const std::string& tool, const std::string& address);

    WebToolServices m_services;
};

}  // namespace tessaly
