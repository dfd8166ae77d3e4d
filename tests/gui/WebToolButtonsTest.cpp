#include <gtest/gtest.h>

#include <QTest>

#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "shared/MakerSite.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

class WebToolButtonsGui : public ::testing::Test, protected test::PreviewParts {
protected:
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageUrl = "http://host/a b?x=1&y=2#top";
        state.PageAddress = "host/a b?x=1&y=2#top";
        window = std::make_unique<PreviewWindow>(services());
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

TEST_F(WebToolButtonsGui, ClicksOnTheButtonsOpenWindowsAndTheTutorial) {
    QTest::mouseClick(window->button("cmdCheckDomain"), Qt::LeftButton);
    QTest::mouseClick(window->button("cmdCheckDomain"), Qt::LeftButton);
    QTest::mouseClick(window->button("cmdSaveAsPDF"), Qt::LeftButton);
    QTest::mouseClick(window->button("cmdTutorial"), Qt::LeftButton);
    ASSERT_EQ(host.created.size(), 4u);
    const std::string whois = ToolWrapperPrefix() + "https://who.is/whois/host/a b?x=1&y=2#top";
    EXPECT_EQ(host.created[0]->navigations, std::vector<std::string>{whois});
    EXPECT_EQ(host.created[1]->navigations, std::vector<std::string>{whois});
    EXPECT_TRUE(host.created[2]->navigations.at(0).find("engine?cURL=http://host/a b?x=1&y=2#top&title=") !=
                std::string::npos);
    EXPECT_EQ(host.created[3]->navigations, std::vector<std::string>{productPageAddress()});
    EXPECT_TRUE(shell.opened.empty()) << "the Tutorial opens in the linked browser";
    EXPECT_TRUE(prompts.shown.empty());
}

TEST_F(WebToolButtonsGui, AHostFailureFromAClickIsShownInAMessageBox) {
    host.failure = "No browser window could be opened.";
    for (const char* name : {"cmdCheckDomain", "cmdInternetSpeed", "cmdIpLocation", "cmdSaveAsPDF"})
        QTest::mouseClick(window->button(name), Qt::LeftButton);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>(4, "No browser window could be opened."));
    for (const auto& shown : prompts.shown) EXPECT_EQ(shown.title, "Varrow");

    auto page = host.addWindow("http://host/page.html");
    page->gone = true;
    state.CurrentBrowser = page;
    prompts.shown.clear();
    QTest::mouseClick(window->button("cmdSavePage"), Qt::LeftButton);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"The browser window has been closed."});
    EXPECT_TRUE(window->isVisible());
}

}  // namespace
}  // namespace tessaly
