/*
 * Checks the preview window's web tool buttons against an in-memory browser host, with the maker
 * site root set through an environment variable. Each address button opens one new visible window
 * and navigates it once to the maker wrapper followed by the tool's address, and click collects
 * those addresses. Save Page instead sends the save command to the linked window. Tutorial opens
 * the product page, and host failures become message boxes. The fixture saves the variable in
 * SetUp and restores or removes it in TearDown, so the process environment is left as it was
 * found.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "browser_host/MemoryBrowserHost.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/MakerSite.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

// What the four address buttons compose, written out here independently of the code.
const std::string kWrapper = "http://site.test/Quillet/FreeTessaly.php?url=";
// The PDF tool's title, already percent-encoded, and a ref parameter follow the page's full
// address unchanged.
const std::string kPdfTail =
    "&title=Save%20web%20pages%20to%20PDF%20from%20your%20Browser%20or%20add%20PDF%20Button%20on%20your%20Web%20Site"
    "&ref=bookmarklet";

class WebTools : public ::testing::Test, protected test::PreviewLogicParts {
protected:
    // Holds the variable's earlier value and stays empty when it was unset, so TearDown can choose
    // between restoring and removing.
    std::optional<std::string> savedRoot;

    void SetUp() override {
        if (const char* root = std::getenv(kMakerSiteRootEnv)) savedRoot = root;
        // The third argument 1 overwrites any value already set.
        setenv(kMakerSiteRootEnv, "http://site.test", 1);
        makeWindow();
    }
    void TearDown() override {
        if (savedRoot)
            setenv(kMakerSiteRootEnv, savedRoot->c_str(), 1);
        else
            unsetenv(kMakerSiteRootEnv);
    }

    // The addresses of the windows the click opened (each window made visible before it navigates).
    std::vector<std::string> click(void (frmPreviewImages::*handler)()) {
        // Only windows created after this count belong to this click.
        const std::size_t before = host.created.size();
        // The handler runs through runHandler, which turns a host failure into a message box, as
        // the failure test shows.
        window->runHandler([&] { (window.get()->*handler)(); });
        std::vector<std::string> opened;
        for (std::size_t i = before; i < host.created.size(); ++i) {
            EXPECT_TRUE(host.created[i]->visible);
            EXPECT_EQ(host.created[i]->navigations.size(), 1u);
            for (const auto& a : host.created[i]->navigations) opened.push_back(a);
        }
        return opened;
    }
};

TEST_F(WebTools, EachButtonOpensOneWindowOnItsAddressWithNothingEscaped) {
    using V = std::vector<std::string>;
    struct {
        std::string pageUrl;
        std::string pageAddress;
    } pages[] = {
        {"http://host/dir/page.html", "host/dir/page.html"},
        {"https://host/find?q=a&b=c#part", "host/find?q=a&b=c#part"},
        {"file:///C:/My Pages/p q.htm", "C:/My Pages/p q.htm"},
        {"http://x/a?b=1&c=2 d#e", "x/a?b=1&c=2 d#e"},
        // PageAddress emptied by the about:blank rule, or an empty command line address.
        {"about:blank", ""},
        {"", ""},
    };
    // PageAddress goes into the whois address unescaped, while the PDF tool takes the full
    // PageUrl. A query's & and # and a blank go in as they are.
    for (const auto& p : pages) {
        SCOPED_TRACE(p.pageUrl);
        state.PageUrl = p.pageUrl;
        state.PageAddress = p.pageAddress;
        EXPECT_EQ(click(&frmPreviewImages::cmdCheckDomain_Click), V{kWrapper + "https://who.is/whois/" + p.pageAddress});
        EXPECT_EQ(click(&frmPreviewImages::cmdInternetSpeed_Click), V{kWrapper + "https://www.speedtest.net/"});
        EXPECT_EQ(click(&frmPreviewImages::cmdIpLocation_Click), V{kWrapper + "https://www.iplocation.net"});
        // With an empty page address the PDF button opens nothing, shows one message, and the
        // status line says why.
        const V pdf = p.pageAddress.empty()
                          ? V{}
                          : V{kWrapper + "https://www.web2pdfconvert.com/engine?cURL=" + p.pageUrl + kPdfTail};
        prompts.shown.clear();
        EXPECT_EQ(click(&frmPreviewImages::cmdSaveAsPDF_Click), pdf);
        // Without a page address Save As Pdf cannot run, and says why.
        EXPECT_EQ(prompts.shown.size(), p.pageAddress.empty() ? 1u : 0u);
        EXPECT_EQ(view.action, p.pageAddress.empty() ? "Save As Pdf did not run: there is no page address."
                                                     : "Save As Pdf opened in a new browser window.");
    }
    // No button opens anything through the shell.
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(WebTools, TheWholePdfAddressOfAPageWithParameters) {
    state.PageUrl = "https://shop.example/item?id=7&lang=en#reviews";
    state.PageAddress = "shop.example/item?id=7&lang=en#reviews";
    EXPECT_EQ(click(&frmPreviewImages::cmdSaveAsPDF_Click),
              std::vector<std::string>{
                  "http://site.test/Quillet/FreeTessaly.php?url=https://www.web2pdfconvert.com/engine?cURL="
                  "https://shop.example/item?id=7&lang=en#reviews&title=Save%20web%20pages%20to%20PDF%20from%20your%20"
                  "Browser%20or%20add%20PDF%20Button%20on%20your%20Web%20Site&ref=bookmarklet"});
}

TEST_F(WebTools, TwoClicksOpenTwoWindows) {
    state.PageAddress = "host/page.html";
    window->cmdCheckDomain_Click();
    // Each click opens a fresh window, even for the same address.
    window->cmdCheckDomain_Click();
    ASSERT_EQ(host.created.size(), 2u);
    EXPECT_NE(host.created[0], host.created[1]);
    EXPECT_EQ(host.created[0]->navigations, host.created[1]->navigations);
}

TEST_F(WebTools, SavePageAsksThePagesOwnWindowAndSaysWhyItCannotWithoutOne) {
    window->cmdSavePage_Click();  // no CurrentBrowser: nothing saved, and the reason
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].text.find("linked to no tab"), std::string::npos);
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_EQ(view.action, "Save Page did not run: Tessaly is linked to no tab.");
    EXPECT_TRUE(host.created.empty());

    auto page = host.addWindow("http://host/page.html");
    state.CurrentBrowser = page;
    state.PageAddress = "";  // emptied by the about:blank rule: Save Page still works
    window->cmdSavePage_Click();
    // Save Page sends save-as with a user prompt to the linked window itself and opens no new
    // window.
    EXPECT_EQ(page->commands, (std::vector<std::pair<int, int>>{{OLECMDID_SAVEAS, OLECMDEXECOPT_PROMPTUSER}}));
    EXPECT_TRUE(host.created.empty());
}

TEST_F(WebTools, TutorialOpensTheProductPageInANewWindowOfTheLinkedBrowser) {
    window->cmdTutorial_Click();
    ASSERT_EQ(host.created.size(), 1u);
    EXPECT_EQ(host.created[0]->navigations, std::vector<std::string>{"http://site.test/Tessaly.html"});
    EXPECT_TRUE(shell.opened.empty());
}

TEST_F(WebTools, AFailureOfTheHostIsReportedInAMessageBox) {
    state.PageUrl = "http://host/page.html";
    state.PageAddress = "host/page.html";
    // Setting failure makes every attempt to open a window fail with this text.
    host.failure = "No browser window could be opened.";
    for (auto handler : {&frmPreviewImages::cmdCheckDomain_Click, &frmPreviewImages::cmdInternetSpeed_Click,
                         &frmPreviewImages::cmdIpLocation_Click, &frmPreviewImages::cmdSaveAsPDF_Click}) {
        prompts.shown.clear();
        window->runHandler([&] { (window.get()->*handler)(); });
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, "No browser window could be opened.");
        EXPECT_EQ(prompts.shown[0].title, "Varrow");
    }

    auto page = host.addWindow("http://host/page.html");
    state.CurrentBrowser = page;
    // A gone linked window makes Save Page report that the browser window has been closed.
    page->gone = true;
    prompts.shown.clear();
    window->runHandler([&] { window->cmdSavePage_Click(); });
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"The browser window has been closed."});
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// Where a generated page went, in the status line: the built-in site is on this computer.
TEST_F(WebTools, TheSitesPlaceIsNamedAsItIs) {
    // Loopback hosts, whether by name, IPv4 or IPv6, count as this computer. Any other host is
    // named with its port but without scheme or path.
    const struct {
        const char* root;
        const char* said;
    } cases[] = {
        {"http://127.0.0.1:40123/k3y", "Tessaly's own site on this computer"},
        {"http://localhost:8080", "Tessaly's own site on this computer"},
        {"http://[::1]:8080", "Tessaly's own site on this computer"},
        {"https://site.example", "the maker's site at site.example"},
        {"http://site.test:81/base", "the maker's site at site.test:81"},
    };
    for (const auto& c : cases) {
        // The variable is read on each call. TearDown restores it afterwards.
        setenv(kMakerSiteRootEnv, c.root, 1);
        EXPECT_EQ(makerSiteDescription(), c.said) << c.root;
    }
}

}  // namespace
}  // namespace tessaly
