/*
 * Runs a real browser whose temporary home has a host manifest pointing at this test program,
 * accepts the relay that program opens on a Unix socket, and drives the extension's host
 * in-process over that one connection. The extension's start request names a tab, and the host's
 * window for that tab becomes the preview's current browser before the preview window opens and
 * the page checks the gallery. The steps must run in order: manifest, then listening socket, then
 * browser start, then the shortcut press that makes the extension launch its host.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "ExtensionBrowser.h"
#include "NativeRelay.h"
#include "OnceOnlyGallery.h"
#include "PreviewWindow.h"
#include "extension/BrowserLink.h"
#include "extension/ExtensionBrowserHost.h"
#include "extension/ExtensionTransport.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// The gallery of a page shown in Firefox ESR, linked through the Tessaly extension, shows the
// pictures Firefox has: the page's server gives each picture once, one only with Firefox's cookie.

namespace tessaly::test {
namespace {

TEST(GalleryThroughExtension, FirefoxEsr) {
    OnceOnlyGallery page;
    QTemporaryDir home;
    ASSERT_TRUE(writeFirefoxHostManifest(home.path()));
    const QString relayPath = home.filePath("relay.sock");
    RelaySocket relay(relayPath);
    ExtensionBrowser browser(BrowserKind::Firefox, home.path());
    // The browser passes its environment on to the host program it launches, which is how the
    // relaying copy learns the socket path.
    ASSERT_TRUE(browser.start({page.address()},
                              {{"TESSALY_TEST_RELAY", relayPath}, {"TESSALY_SITE_ROOT", "http://127.0.0.1:9"}}))
        << "the browser window did not show";
    ASSERT_TRUE(pumpUntil([&] { return page.loaded(); }, 60000));
    pumpFor(1500);  // the extension's background has started

    // Presses the extension's shortcut up to four times, waiting up to 15 seconds after each press
    // for the relay to connect.
    const int fd = relay.acceptPressing(browser);
    ASSERT_GE(fd, 0) << "the browser did not start the relay";
    // One socket descriptor carries frames in both directions, so it is given as both input and
    // output.
    extension::ExtensionTransport transport(fd, fd);
    const extension::StartRequest start = transport.readStart(10000);
    // Without a tab id there is no window to look up for the preview.
    ASSERT_TRUE(start.page.tabId);
    ScriptedPrompts prompts;
    RecordingShell shell;
    RecordingApp app;
    InstantPump pump;
    extension::ExtensionBrowserHost host(transport, extension::browserLabel(start, true), prompts, shell);
    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    state.CurrentBrowser = host.windowOfTab(*start.page.tabId);
    ASSERT_TRUE(state.CurrentBrowser);
    // Waits for the page's title so the preview reads a fully loaded document rather than an
    // earlier one.
    ASSERT_TRUE(pumpUntil([&] { return state.CurrentBrowser->LocationName() == "Once only"; }, 30000));
    PreviewServices services{state, host, prompts, app, pump, shell};
    services.decimalSeparator = ".";
    PreviewWindow window(services);
    window.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    page.showAndCheck(window);
    // The streamed message is evaluated only when the expectation fails, that is, when at least
    // one prompt was shown, so front() never runs on an empty list.
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    pumpFor(500);
    window.grab().save(screenshotPath("gallery-pictures-from-firefox"));
}

}  // namespace
}  // namespace tessaly::test
