#include <gtest/gtest.h>

#include "browser_host/MemoryBrowserHost.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/MakerSite.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

class PreviewWindowLogic : public ::testing::Test, protected test::PreviewLogicParts {
protected:

    void SetUp() override {
        makeWindow();
    }
};

TEST_F(PreviewWindowLogic, LoadPlacesTheBrowsersAndShowsTheAdvertisement) {
    window->Form_Load();
    EXPECT_EQ(preview.placements, (std::vector<std::string>{"height", "width", "top", "left"}));
    EXPECT_EQ(preview.left, 80);
    EXPECT_EQ(preview.top, 300);
    EXPECT_EQ(preview.width, 10250);
    EXPECT_EQ(preview.height, 9350);
    EXPECT_EQ(ad.top, -3000);
    EXPECT_EQ(hidden.top, -3000);
    EXPECT_EQ(preview.navigations, std::vector<std::string>{MakerSiteRoot() + "/Quillet Winner Small.html"});
    EXPECT_TRUE(hidden.navigations.empty());
    EXPECT_EQ(app.pointers, (std::vector<int>{11, 0}));
    EXPECT_EQ(view.status, host.link);
}

TEST_F(PreviewWindowLogic, LinkModeLoadsThePageIntoTheHiddenBrowserFirst) {
    state.LaunchMode = "LinkImagePreview";
    state.PageAddress = "host/page.html";
    hidden.busyPolls = 3;
    hidden.document->elements.push_back({"p", "", "", 0, 0});
    window->Form_Load();
    EXPECT_EQ(hidden.navigations, std::vector<std::string>{"host/page.html"});
    EXPECT_EQ(pump.calls, 3);
    EXPECT_EQ(pump.sleptMs, 3000);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No Images are found."});
}

TEST_F(PreviewWindowLogic, LinkModeInOtherLetterCaseDoesNothing) {
    state.LaunchMode = "linkimagepreview";
    window->Form_Load();
    EXPECT_TRUE(hidden.navigations.empty());
}

TEST_F(PreviewWindowLogic, AHiddenBrowserThatNeverFinishesEndsTheWaitWithAMessage) {
    state.LaunchMode = "LinkImagePreview";
    hidden.busyPolls = 1'000'000;
    window->Form_Load();
    EXPECT_EQ(pump.sleptMs, 60'000);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kPageLoadTimeout});
    EXPECT_EQ(preview.navigations.size(), 1u) << "the load step goes on to the advertisement";
    EXPECT_EQ(app.pointers.back(), 0);
}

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
        app.ended = 0;
        window->Form_Unload();
        EXPECT_EQ(app.ended, c.ends ? 1 : 0) << "'" << c.pageAddress << "' " << c.keepAlive << " " << c.launchMode;
        if (!c.ends) {
            EXPECT_EQ(state.KeepAlive, 0);
        }
    }
}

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
    EXPECT_EQ(view.pages, (std::vector<std::string>{"a/1.html", "https://b/2.html"}));

    window->LoadAdvertisement();
    EXPECT_EQ(state.AdAddress, "about:blank");
    EXPECT_EQ(ad.navigations, std::vector<std::string>{"about:blank"});
    state.AdAddress = "http://ads/x";
    window->LoadAdvertisement();
    EXPECT_EQ(ad.navigations.back(), "http://ads/x");

    window->ShowAdPage();
    EXPECT_EQ(preview.navigations.back(), MakerSiteRoot() + "/Quillet Winner Small.html");
}

TEST_F(PreviewWindowLogic, WebPageClickOnAClosedPageLeavesNoBrowser) {
    auto w = host.addWindow("http://a/1.html");
    window->FindBrowserWindow("a/1.html");
    EXPECT_EQ(state.CurrentBrowser, w);
    host.windows.clear();
    window->FindBrowserWindow("a/1.html");
    EXPECT_EQ(state.CurrentBrowser, nullptr);
}

TEST_F(PreviewWindowLogic, AFailingHandlerIsReportedNotRaised) {
    window->runHandler([] { throw std::runtime_error("The browser window has been closed."); });
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The browser window has been closed.");
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
}

}  // namespace
}  // namespace tessaly
