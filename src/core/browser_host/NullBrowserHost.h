#pragma once

#include "browser_host/BrowserHost.h"

namespace tessaly {

// A host with no browser behind it: it finds no window, and a new window is refused.
class NullBrowserHost : public BrowserHost {
public:
    std::shared_ptr<ShellWindows> createShellWindows() override;
    std::shared_ptr<BrowserApplication> createBrowserApplication() override;
    std::string describeLink() override;
};

}  // namespace tessaly
