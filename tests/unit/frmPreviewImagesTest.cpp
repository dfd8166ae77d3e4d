/*
 * Tests the preview window's logic through the doubles in test::PreviewLogicParts: shared state, a
 * memory browser host, three embedded browsers (preview, hidden, ad), prompts, app, pump and view.
 * Form_Load shows the advertisement page in the preview browser. In link mode it first loads the
 * page into the hidden browser, polling through the pump, and reports a failed load, no images or
 * a timeout by prompt. The remaining tests cover the unload rule, keys, the page list, picks and
 * how handler errors are reported.
 */
#include <gtest/gtest.h>

#include "browser_host/MemoryBrowserHost.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/Failure.h"
#include "shared/MakerSite.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

// makeWindow builds a fresh window over new doubles before each test, and the tests reach it
// through window.
class PreviewWindowLogic : public ::testing::Test, protected test::PreviewLogicParts {
protected:

    void SetUp() override {
        makeWindow();
    }
};

// In the default launch mode only the preview browser navigates. The pointer is set to one value
// and then back to 0, and the status is host.link, two spaces, then the no-page hint.
TEST_F(PreviewWindowLogic, LoadShowsTheAdvertisement) {
    window->Form_Load();
    EXPECT_EQ(preview.navigations, std::vector<std::string>{MakerSiteRoot() + "/Quillet Winner Small.html"});
    EXPECT_TRUE(hidden.navigations.empty());
    EXPECT_EQ(app.pointers, (std::vector<int>{11, 0}));
    EXPECT_EQ(view.status, host.link + "  No page: pick one in the Web Page menu.");
}

// Three busy polls give three pump calls and 3000 ms of sleep, so each poll waits 1000 ms. A
// document whose only element is a "p" yields the "No Images are found." prompt.
TEST_F(PreviewWindowLogic, LinkModeLoadsThePageIntoTheHiddenBrowserFirst) {
    state.LaunchMode = "LinkImagePreview";
    state.PageUrl = "https://host/page.html";
    state.PageAddress = "host/page.html";
    hidden.busyPolls = 3;
    hidden.document->elements.push_back({"p", "", "", 0, 0});
    window->Form_Load();
    EXPECT_EQ(hidden.navigations, std::vector<std::string>{"https://host/page.html"}) << "the whole address given";
    EXPECT_EQ(pump.calls, 3);
    EXPECT_EQ(pump.sleptMs, 3000);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Images are found."});
}

// The failure reason appears in parentheses with an exclamation icon. PageHtml keeps its earlier
// text, and the error-page image is not used; the advertisement still loads afterwards.
TEST_F(PreviewWindowLogic, LinkModeSaysWhyAPageDidNotLoadAndBuildsNothing) {
    state.LaunchMode = "LinkImagePreview";
    state.PageUrl = "https://host/page.html";
    state.PageHtml = "earlier page";
    hidden.failedLoad = "the server's certificate is not trusted";
    hidden.document->elements.push_back({"img", "chrome-error://x.png", "10", 1, 1});
    window->Form_Load();
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"The page https://host/page.html could not be loaded (the server's certificate is "
                                       "not trusted), so the gallery was not built."});
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(state.PageHtml, "earlier page");
    EXPECT_EQ(preview.navigations, std::vector<std::string>{MakerSiteRoot() + "/Quillet Winner Small.html"});
}

// The launch mode is compared with exact case, so the lowercase spelling does not enter link mode.
TEST_F(PreviewWindowLogic, LinkModeInOtherLetterCaseDoesNothing) {
    state.LaunchMode = "linkimagepreview";
    window->Form_Load();
    EXPECT_TRUE(hidden.navigations.empty());
}

// With far more busy polls than allowed, waiting stops at 60,000 ms, which is 60 polls at 1000 ms
// each. Load then continues to the advertisement and restores the pointer.
TEST_F(PreviewWindowLogic, AHiddenBrowserThatNeverFinishesEndsTheWaitWithAMessage) {
    state.LaunchMode = "LinkImagePreview";
    hidden.busyPolls = 1'000'000;
    window->Form_Load();
    EXPECT_EQ(pump.sleptMs, 60'000);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kPageLoadTimeout});
    EXPECT_EQ(preview.navigations.size(), 1u) << "the load step goes on to the advertisement";
    EXPECT_EQ(app.pointers.back(), 0);
}

// From these cases, the app ends only when PageAddress has non-blank text, KeepAlive is 0 and
// LaunchMode is not exactly "AddonsMgr"; the lowercase spelling still ends it. When the app does
// not end, KeepAlive is reset to 0.
TEST_F(PreviewWindowLogic, UnloadRule) {
    struct {
        std::string pageAddress;
        std::int16_t keepAlive;
        std::string launchMode;
        bool ends;
    } cases[] = {
        {"host/page.html", 0, "", true},
        {"host/page.html", 0, "LinkImagePreview", true},
        {"host/page.html", 0, "addonsmgr", true},
        {"", 0, "", false},
        {"   ", 0, "", false},
        {"host/page.html", 1, "", false},
        {"host/page.html", 0, "AddonsMgr", false},
    };
    for (const auto& c : cases) {
        state.PageAddress = c.pageAddress;
        state.KeepAlive = c.keepAlive;
        state.LaunchMode = c.launchMode;
        // Reset per case so that each check sees only that case's unload.
        app.ended = 0;
        window->Form_Unload();
        EXPECT_EQ(app.ended, c.ends ? 1 : 0) << "'" << c.pageAddress << "' " << c.keepAlive << " " << c.launchMode;
        if (!c.ends) {
            EXPECT_EQ(state.KeepAlive, 0);
        }
    }
}

// Only key code 27 closes the view, and since PageAddress is set, that unload also ends the app;
// codes 13 and 0 are ignored.
TEST_F(PreviewWindowLogic, EscapeAndCloseUnloadOtherKeysDoNot) {
    state.PageAddress = "host/page.html";
    window->Form_KeyDown(13);
    window->Form_KeyDown(0);
    EXPECT_EQ(view.closes, 0);
    window->Form_KeyDown(27);
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(app.ended, 1);
    window->cmdClose_Click();
    EXPECT_EQ(view.closes, 2);
}

TEST_F(PreviewWindowLogic, WebPageListAndAdvertisement) {
    host.addWindow("http://a/1.html");
    host.addWindow("https://b/2.html");
    window->FillPageList();
    EXPECT_EQ(view.pages, (std::vector<std::string>{"a/1.html", "b/2.html"}));

    window->LoadAdvertisement();
    EXPECT_EQ(state.AdAddress, "about:blank");
    EXPECT_EQ(ad.navigations, std::vector<std::string>{"about:blank"});
    state.AdAddress = "http://ads/x";
    window->LoadAdvertisement();
    EXPECT_EQ(ad.navigations.back(), "http://ads/x");

    window->ShowAdPage();
    EXPECT_EQ(preview.navigations.back(), MakerSiteRoot() + "/Quillet Winner Small.html");
}

// Once the host has no windows, a lookup sets CurrentBrowser to nullptr rather than keeping the
// earlier match.
TEST_F(PreviewWindowLogic, WebPageClickOnAClosedPageLeavesNoBrowser) {
    auto w = host.addWindow("http://a/1.html");
    window->FindBrowserWindow("a/1.html");
    EXPECT_EQ(state.CurrentBrowser, w);
    host.windows.clear();
    window->FindBrowserWindow("a/1.html");
    EXPECT_EQ(state.CurrentBrowser, nullptr);
}

// A new-window request creates one host window navigated to the address and shows no prompt.
TEST_F(PreviewWindowLogic, ANewWindowRequestOpensABrowserWindowAtTheAddress) {
    window->openNewWindow("https://pictures.example/harbour.jpg");
    ASSERT_EQ(host.created.size(), 1u);
    EXPECT_EQ(host.created[0]->navigations, std::vector<std::string>{"https://pictures.example/harbour.jpg"});
    EXPECT_TRUE(prompts.shown.empty());
}

// runHandler catches the exception, shows its text in a prompt titled "Varrow" and also writes it
// to the action line.
TEST_F(PreviewWindowLogic, AFailingHandlerIsReportedNotRaised) {
    window->runHandler([] { throw std::runtime_error("The browser window has been closed."); });
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The browser window has been closed.");
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_EQ(view.action, "The browser window has been closed.");

    // A wait the person stopped is told in the status line, without a message box.
    prompts.shown.clear();
    window->runAction([] { throw Stopped("127.0.0.1:8080/page.html"); });
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(view.action, "Stopped waiting for 127.0.0.1:8080/page.html.");
}

// After a pick the buttons act on the picked page: its address becomes PageUrl and PageAddress.
// The list marks the entry of the page the window works on; the status line names that page.
TEST_F(PreviewWindowLogic, APickMakesThePickedPageThePageOfEveryButton) {
    // A start page different from both tabs makes the pick's effect on PageUrl and PageAddress
    // visible.
    state.PageUrl = "http://start/page.html";
    state.PageAddress = "start/page.html";
    host.addWindow("http://a/1.html", "First");
    host.addWindow("https://b/2.html?x=1", "");
    // The list text is the page key: the secure scheme is taken off as "http://" is.
    window->runAction([&] { window->cmbWebPage_Click("b/2.html?x=1"); });
    EXPECT_EQ(state.PageUrl, "https://b/2.html?x=1");
    EXPECT_EQ(state.PageAddress, "b/2.html?x=1");
    window->cmdCheckDomain_Click();
    // The whois check opens a new host window at the wrapper prefix, the service base and
    // PageAddress.
    EXPECT_EQ(host.created.back()->navigations.back(), ToolWrapperPrefix() + kWhoisServiceBase + "b/2.html?x=1");

    // This host keeps no browser order: by title, an entry without one by its address.
    window->FillPageList();
    EXPECT_EQ(view.pages, (std::vector<std::string>{"b/2.html?x=1", "a/1.html"}));
    EXPECT_EQ(view.titles, (std::vector<std::string>{"", "First"}));
    // Index 0 is the picked b entry, which comes first in the expected order.
    EXPECT_EQ(view.currentPage, 0);
    window->refreshLinkStatus();
    // The picked page has no title, so the status shows its full address, scheme included.
    EXPECT_EQ(view.status, host.link + "  Page: https://b/2.html?x=1") << "no title: the address";

    window->runAction([&] { window->cmbWebPage_Click("a/1.html"); });
    window->refreshLinkStatus();
    EXPECT_EQ(view.status, host.link + "  Page: First");

    // A pick whose tab has gone keeps the page the buttons act on.
    host.windows.clear();
    window->runAction([&] { window->cmbWebPage_Click("a/1.html"); });
    EXPECT_EQ(state.PageAddress, "a/1.html");
    EXPECT_EQ(state.CurrentBrowser, nullptr);
    window->FillPageList();
    EXPECT_EQ(view.currentPage, -1);
}

}  // namespace
}  // namespace tessaly
