/*
 * Builds browser setup rows in memory. It drives nextStep, startPage and the StartPages handler,
 * the last through a BuiltInSite. nextStep is checked for each state a row can be in. startPage is
 * checked for one element per browser, a single form and escaped values. StartPages is checked for
 * the status each request gets before the link callback may run. The facts and link callbacks are
 * lambdas over test locals, so a test can see which keys were linked and which message the next
 * page shows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "site/BuiltInSite.h"
#include "site/StartPage.h"

// The start page without a network: what it says for each browser's state, that every value is
// escaped, and that only the page's own form, posted with the run's token, takes a step.

namespace tessaly::site {
namespace {

// The run's token is both the first path segment of every site address and the value the form must
// post back.
constexpr const char* kToken = "0123456789abcdef";

// The manifest path is derived from the key and the extensions page from the firefox flag, so
// cases differ only in the flags they pass.
BrowserSetupRow row(const char* key, const char* name, bool firefox, bool manifest, ExtensionPlace extension) {
    BrowserSetupRow r;
    r.key = key;
    r.name = name;
    r.firefox = firefox;
    r.hostManifest = manifest;
    r.manifestPath = std::string("/home/p/") + key + "/org.tessaly.tessaly.json";
    r.extension = extension;
    r.extensionsPage = firefox ? "about:addons" : "chrome://extensions";
    return r;
}

// Without a host manifest, a browser cannot start Tessaly whatever its extension place. With a
// manifest and no extension, Chrome is told to load the unpacked folder /x/chromium, Firefox ESR
// to switch off signature checks, and Firefox to load a temporary add-on from /x/firefox.
// System-wide, Chromium is told to pin the button and Firefox ESR that nothing is left. A profile
// extension leads to the puzzle-piece button.
TEST(StartPage, SaysTheOneStepLeftForEachState) {
    const struct {
        BrowserSetupRow row;
        const char* step;  // expected within the words
    } cases[] = {
        {row("chromium", "Chromium", false, false, ExtensionPlace::SystemWide), "Chromium cannot start Tessaly yet"},
        {row("firefox", "Firefox", true, false, ExtensionPlace::None), "Firefox cannot start Tessaly yet"},
        {row("chrome", "Google Chrome", false, true, ExtensionPlace::None),
         "open chrome://extensions, switch on Developer mode, choose Load unpacked and pick the folder /x/chromium."},
        {row("firefox-esr", "Firefox ESR", true, true, ExtensionPlace::None),
         "set xpinstall.signatures.required to false"},
        {row("firefox", "Firefox", true, true, ExtensionPlace::None), "Load Temporary Add-on..., and pick /x/firefox/manifest.json."},
        {row("chromium", "Chromium", false, true, ExtensionPlace::SystemWide), "Pin the button: restart Chromium"},
        {row("firefox-esr", "Firefox ESR", true, true, ExtensionPlace::SystemWide),
         "Nothing left: restart Firefox ESR if it is open, and click the Tessaly button on its toolbar"},
        {row("brave", "Brave", false, true, ExtensionPlace::Profile), "click the puzzle-piece button"},
    };
    for (const auto& c : cases) {
        // "/x" is the extension folder; the expected steps show it joined with chromium or
        // firefox, not with the row's own key.
        const std::string step = nextStep(c.row, "/x");
        EXPECT_NE(step.find(c.step), std::string::npos) << c.row.key << ": " << step;
    }
}

TEST(StartPage, OneRowPerBrowserAFormOnlyWhereTessalyCanTakeTheStepAndEveryValueEscaped) {
    BrowserSetupFacts facts;
    facts.extensionFolder = "/usr/share/tessaly/extension";
    facts.rows = {row("chromium", "Chromium", false, true, ExtensionPlace::SystemWide),
                  row("firefox-esr", "Firefox <ESR> & \"co\"", true, false, ExtensionPlace::None)};
    // A tag inside the manifest path checks that values placed in the steps are escaped too, not
    // only the browser name and the message.
    facts.rows[1].manifestPath = "/home/<b>/x.json";
    const std::string page = startPage(facts, kToken, "Wrote <i>it</i>.");
    EXPECT_NE(page.find("id=\"browser-chromium\""), std::string::npos);
    EXPECT_NE(page.find("id=\"browser-firefox-esr\""), std::string::npos);
    EXPECT_EQ(page.find("<b>"), std::string::npos) << page;
    EXPECT_EQ(page.find("<i>"), std::string::npos) << page;
    EXPECT_NE(page.find("Firefox &lt;ESR&gt; &amp; &quot;co&quot;"), std::string::npos) << page;
    EXPECT_NE(page.find("Wrote &lt;i&gt;it&lt;/i&gt;."), std::string::npos) << page;
    EXPECT_EQ(page.find("<script"), std::string::npos);
    // One form, for the browser that cannot start Tessaly yet, posted with the token.
    const std::size_t form = page.find("<form method=\"post\" action=\"link-browser\">");
    ASSERT_NE(form, std::string::npos) << page;
    // Searching again from one past the first form finds any second form.
    EXPECT_EQ(page.find("<form", form + 1), std::string::npos) << page;
    EXPECT_GT(form, page.find("id=\"browser-firefox-esr\""));
    EXPECT_NE(page.find("name=\"token\" value=\"" + std::string(kToken) + "\""), std::string::npos);
    EXPECT_NE(page.find("name=\"browser\" value=\"firefox-esr\""), std::string::npos);
    EXPECT_NE(page.find("href=\"Tessaly.html\""), std::string::npos) << "the guide stays reachable";
}

TEST(StartPage, OnlyTheFormPostedWithTheTokenTakesAStep) {
    std::vector<std::string> linked;
    BrowserSetupFacts facts;
    facts.rows = {row("firefox-esr", "Firefox ESR", true, false, ExtensionPlace::None)};
    // The site is given pages.answer as a further page handler, so every request below goes
    // through the site first and then StartPages.
    BuiltInSite site(kToken, {}, {});
    StartPages pages(kToken, [&] { return facts; },
                     [&](const std::string& key) {
                         linked.push_back(key);
                         return "Firefox ESR can now start Tessaly.";
                     });
    site.setMorePages([&](const SiteRequest& r, const std::string& path) { return pages.answer(r, path); });
    const std::string form = "application/x-www-form-urlencoded";
    const struct {
        const char* name;
        SiteRequest request;
        int status;
    } cases[] = {
        {"page", {"GET", "/0123456789abcdef/start.html", "", "", ""}, 200},
        {"wrong token in the path", {"GET", "/0123456789abcdee/start.html", "", "", ""}, 404},
        {"posting to the page", {"POST", "/0123456789abcdef/start.html", "", form, ""}, 405},
        {"a link that would act", {"GET", "/0123456789abcdef/link-browser", "token=0123456789abcdef&browser=firefox-esr", "", ""}, 405},
        {"no token field", {"POST", "/0123456789abcdef/link-browser", "", form, "browser=firefox-esr"}, 403},
        {"wrong token field", {"POST", "/0123456789abcdef/link-browser", "", form, "token=0123456789abcdee&browser=firefox-esr"}, 403},
        {"not a form", {"POST", "/0123456789abcdef/link-browser", "", "text/plain", "token=0123456789abcdef&browser=firefox-esr"}, 415},
        {"unknown browser", {"POST", "/0123456789abcdef/link-browser", "", form, "token=0123456789abcdef&browser=..%2Fetc"}, 400},
        {"malformed", {"POST", "/0123456789abcdef/link-browser", "", form, "token=%zz"}, 400},
    };
    for (const auto& c : cases) {
        const SiteResponse r = site.answer(c.request);
        EXPECT_EQ(r.status, c.status) << c.name;
        // Every answer, refusals included, carries a Content-Security-Policy containing
        // default-src 'none'.
        EXPECT_NE(r.header("Content-Security-Policy").find("default-src 'none'"), std::string::npos) << c.name;
    }
    // None of the refused requests may reach the link callback.
    EXPECT_TRUE(linked.empty());

    // A charset parameter after the form type is still accepted. Success answers 303 with Location
    // pointing back at start.html, and the key is linked exactly once.
    const SiteResponse r = site.answer({"POST", "/0123456789abcdef/link-browser", "", form + "; charset=UTF-8",
                                        "token=0123456789abcdef&browser=firefox-esr"});
    EXPECT_EQ(r.status, 303);
    EXPECT_EQ(r.header("Location"), "/0123456789abcdef/start.html");
    EXPECT_EQ(linked, std::vector<std::string>{"firefox-esr"});
    // The next start page shows the text the link callback returned, and its policy allows form
    // posts only to the site itself.
    const SiteResponse again = site.answer({"GET", "/0123456789abcdef/start.html", "", "", ""});
    EXPECT_NE(again.body.find("Firefox ESR can now start Tessaly."), std::string::npos);
    EXPECT_NE(again.header("Content-Security-Policy").find("form-action 'self'"), std::string::npos);
}

}  // namespace
}  // namespace tessaly::site
