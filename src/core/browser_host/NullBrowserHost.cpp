/*
 * Implements a host with no browser behind it: its window list is always empty, and asking it to
 * open a browser window throws Failure.
 */
#include "browser_host/NullBrowserHost.h"

#include "shared/Failure.h"

namespace tessaly {
namespace {

class NoWindows : public ShellWindows {
public:
    std::int32_t Count() override { return 0; }
    // Every index answers nullptr, which matches the count of zero.
    std::shared_ptr<BrowserWindow> Item(std::int32_t) override { return nullptr; }
};

}  // namespace

std::shared_ptr<ShellWindows> NullBrowserHost::createShellWindows() { return std::make_shared<NoWindows>(); }

std::shared_ptr<BrowserApplication> NullBrowserHost::createBrowserApplication() {
    throw Failure("No browser is linked, so no browser window can be opened.");
}

std::string NullBrowserHost::describeLink() { return "Not linked to a browser."; }

}  // namespace tessaly
