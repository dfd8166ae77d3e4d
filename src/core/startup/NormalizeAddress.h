#pragma once

#include <memory>
#include <string>
#include <vector>

#include "browser_host/BrowserHost.h"

namespace tessaly {

// A browser window's address in the form of a page key: "%20" becomes a blank; a local-file
// address (with "///") keeps what follows its last "///" with "/" turned into "\"; otherwise
// every "http://" goes. Other schemes keep their prefix.
std::string NormalizeAddress(const std::string& address);

// True when a shell window is a web browser window (its owner is the browser).
bool IsWebBrowserWindow(BrowserWindow& window);

// The lookup shared by both forms of FindBrowserWindow: enumerates the host's windows in their
// order and leaves in `current` the first web browser window whose normalized address equals
// `target`, or none. `target` becomes empty when it is "about:blank" and a web browser window is
// examined. Host failures propagate.
void LookUpBrowserWindow(BrowserHost& host, std::string& target, std::shared_ptr<BrowserWindow>& current);

// The normalized addresses of the open web browser windows whose address is not blank, in the
// host's order (one entry per window).
std::vector<std::string> ListBrowserPages(BrowserHost& host);

}  // namespace tessaly
