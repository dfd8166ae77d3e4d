#include <gtest/gtest.h>

#include "HeadlessChromium.h"
#include "PicturePage.h"
#include "devtools/DevToolsBrowserHost.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// Saving the pictures of a page shown in a real headless Chromium linked through its DevTools
// port: the bytes come from the browser.

namespace tessaly::devtools {
namespace {

TEST(SaveImagesThroughChromium, ThePicturesComeFromTheBrowser) {
    test::PicturePage page;
    test::HeadlessChromium chromium({page.address()});
    ASSERT_TRUE(chromium.started());
    ASSERT_TRUE(test::pumpUntil([&] { return page.loaded(); }, 30000));
    test::ScriptedPrompts prompts;
    test::RecordingShell shell;
    DevToolsBrowserHost host(parseDevToolsEndpoint(QString::number(chromium.port()), "test"), prompts, shell);
    std::shared_ptr<BrowserWindow> window;
    // Once the page has loaded, with the slow picture.
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            auto windows = host.createShellWindows();
            for (std::int32_t i = 0; i < windows->Count(); ++i) {
                auto w = windows->Item(i);
                if (w && w->LocationURL() == page.address().toStdString()) window = w;
            }
            return window && window->LocationName() == "Harbour photographs";
        },
        20000));
    page.saveThrough(window, readImageEntries(*window->Document()->images()), "save-images-chromium");
}

}  // namespace
}  // namespace tessaly::devtools
