#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "ExtensionBrowser.h"
#include "NativeRelay.h"
#include "PicturePage.h"
#include "extension/BrowserLink.h"
#include "extension/ExtensionBrowserHost.h"
#include "extension/ExtensionTransport.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// Saving the pictures of a page shown in Firefox ESR, linked through the Tessaly extension: the
// extension fetches them in the page and with the browser's own rights, from the browser's cache.

namespace tessaly::test {
namespace {

TEST(SaveImagesThroughExtension, FirefoxEsr) {
    // Firefox hands what a page loaded only to the page's own requests: the second origin lets
    // the page read its pictures, as picture hosts that allow it do.
    PicturePage page(true);
    QTemporaryDir home;
    // The extension's host is this test program, which relays the browser's frames to the socket.
    ASSERT_TRUE(writeFirefoxHostManifest(home.path()));
    const QString relayPath = home.filePath("relay.sock");
    RelaySocket relay(relayPath);
    ExtensionBrowser browser(BrowserKind::Firefox, home.path());
    ASSERT_TRUE(browser.start({page.address()},
                              {{"TESSALY_TEST_RELAY", relayPath}, {"TESSALY_SITE_ROOT", "http://127.0.0.1:9"}}))
        << "the browser window did not show";
    ASSERT_TRUE(pumpUntil([&] { return page.loaded(); }, 60000));
    pumpFor(2500);  // the slow picture arrives; the extension's background has started

    const int fd = relay.acceptPressing(browser);
    ASSERT_GE(fd, 0) << "the browser did not start the relay";
    extension::ExtensionTransport transport(fd, fd);
    const extension::StartRequest start = transport.readStart(10000);
    ASSERT_TRUE(start.page.tabId);
    ScriptedPrompts prompts;
    RecordingShell shell;
    extension::ExtensionBrowserHost host(transport, extension::browserLabel(start, true), prompts, shell);
    std::shared_ptr<BrowserWindow> window = host.windowOfTab(*start.page.tabId);
    ASSERT_TRUE(window);
    ASSERT_TRUE(pumpUntil([&] { return window->LocationName() == "Harbour photographs"; }, 30000)) << "the page loaded";
    page.saveThrough(window, readImageEntries(*window->Document()->images()), "save-images-firefox");
}

}  // namespace
}  // namespace tessaly::test
