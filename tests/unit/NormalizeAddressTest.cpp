/*
 * Checks start-up's address handling against an in-memory browser host: how a command-line address
 * becomes a page key, how a key is matched to an open browser window, and how open pages are
 * listed, ordered and labelled. Each test fills a MemoryBrowserHost with windows and calls the
 * free functions directly. The order of addWindow calls is the order the lookups walk. Each table
 * puts an input beside its expected result, so a broken rule shows up as one failing row, named by
 * its input.
 */
#include <gtest/gtest.h>

#include "browser_host/MemoryBrowserHost.h"
#include "shared/Text.h"
#include "startup/NormalizeAddress.h"

namespace tessaly {
namespace {

TEST(NormalizeAddress, Rules) {
    struct {
        std::string in, out;
    } cases[] = {
        {"http://host/page.html", "host/page.html"},
        {"https://host/page.html", "host/page.html"},
        {"https://host/redirect?to=http://x/", "host/redirect?to=x/"},
        {"HTTP://host/page.html", "HTTP://host/page.html"},
        {"ftp://host/f", "ftp://host/f"},
        {"about:blank", "about:blank"},
        {"file:///C:/dir/my%20page.htm", "C:/dir/my page.htm"},
        {"file:///home/u/a%20b.html", "home/u/a b.html"},
        {"http://host/a%20b.html", "host/a b.html"},
        {"http://host/redirect?to=http://x/", "host/redirect?to=x/"},
        {"", ""},
    };
    // Streaming c.in names the failing row, because all rows share this one assertion.
    for (const auto& c : cases) EXPECT_EQ(NormalizeAddress(c.in), c.out) << c.in;
}

// Each page key is what start-up makes of a command line: everything after the last "//".
TEST(FindBrowserWindow, MatchRules) {
    MemoryBrowserHost host;
    // This window has the same address as secure, but its fullName is a file manager path, which
    // marks it as a folder window. It is added first so the first case shows it is skipped rather
    // than matched.
    auto folder = host.addWindow("https://host/page.html");
    folder->fullName = "C:\\Windows\\explorer.exe";
    auto plain = host.addWindow("http://host/plain.html");
    auto secure = host.addWindow("https://host/page.html");
    // twin shows the same page under the plain scheme, after secure. The first case then proves
    // that the earlier window wins. The window is not read otherwise.
    auto twin = host.addWindow("http://host/page.html");
    auto spaced = host.addWindow("http://host/my%20page.html");
    auto local = host.addWindow("file:///home/me/page%20one.html");

    const struct {
        std::string key;
        std::shared_ptr<MemoryBrowserWindow> found;
        const char* why;
    } cases[] = {
        {"host/page.html", secure, "a folder window never matches; the first browser window in order wins"},
        {"host/plain.html", plain, "the plain web scheme"},
        {"host/my%20page.html", spaced, "the key as a browser passes it on, with %20"},
        {"host/my page.html", spaced, "the key with a blank"},
        {"home/me/page%20one.html", local, "a local file keeps its / separators"},
        {"host/my%2520page.html", nullptr, "only %20 is read as a blank"},
        {"https://host/page.html", nullptr, "a key never holds a scheme"},
        {"host/missing.html", nullptr, "no window shows it"},
    };
    for (const auto& c : cases) {
        // current starts as plain for every row, so a nullptr expectation proves the lookup clears
        // the window when nothing matches instead of leaving the previous one.
        std::shared_ptr<BrowserWindow> current = plain;
        std::string target = c.key;
        lookUpBrowserWindow(host, target, current);
        EXPECT_EQ(current, c.found) << c.key << ": " << c.why;
        // Matching treats %20 and a blank as equal, but the caller's key must come back exactly as
        // given.
        EXPECT_EQ(target, c.key) << "the key itself stays as given";
    }
    (void)twin;
}

// about:blank becomes an empty key only when the host has a window to compare with. With no
// windows, both the key and the window stay as they were.
TEST(FindBrowserWindow, AboutBlankBecomesEmptyOnceABrowserWindowIsExamined) {
    MemoryBrowserHost none;
    std::shared_ptr<BrowserWindow> current;
    std::string target = "about:blank";
    lookUpBrowserWindow(none, target, current);
    EXPECT_EQ(target, "about:blank");
    EXPECT_EQ(current, nullptr);

    MemoryBrowserHost host;
    host.addWindow("http://host/page.html");
    auto empty = host.addWindow("");
    target = "about:blank";
    // The key is emptied before matching, so the window whose address is empty is found, even
    // though a real page was added before it.
    lookUpBrowserWindow(host, target, current);
    EXPECT_EQ(target, "");
    EXPECT_EQ(current, empty);
}

TEST(FindBrowserWindow, AWindowThatGoesDuringTheLookupRaises) {
    MemoryBrowserHost host;
    // gone makes the window fail when it is read, and the lookup lets that failure escape instead
    // of skipping the window.
    host.addWindow("http://host/page.html")->gone = true;
    std::shared_ptr<BrowserWindow> current;
    std::string target = "host/page.html";
    EXPECT_THROW(lookUpBrowserWindow(host, target, current), std::exception);
}

TEST(FillPageList, ListsNormalizedAddressesOfBrowserWindowsOnly) {
    MemoryBrowserHost host;
    EXPECT_TRUE(listBrowserPages(host).empty());
    host.addWindow("http://a/1.html");
    host.addWindow("   ");
    host.addWindow("");
    host.addWindow("file:///tmp/x%20y.html");
    host.addWindow("https://a/1.html");
    host.addWindow("http://b/")->fullName = "/usr/bin/nautilus";
    // Blank-only and empty addresses are dropped, and so is the file manager window. The same page
    // under http and https appears twice, in host order, each normalized.
    EXPECT_EQ(listBrowserPages(host), (std::vector<std::string>{"a/1.html", "tmp/x y.html", "a/1.html"}));
}

// The browser's order stays when the host keeps it; otherwise title, then address, ignoring case,
// with equal entries in the order they came.
TEST(WebPageList, Order) {
    // With browserOrder false, titles compare without case, so "alpha" and "Alpha" tie and are
    // then ordered by address: a/3 before b/2. The title behind a direction mark sorts with them
    // and comes after them by address, and the empty title goes last.
    const std::vector<PageListEntry> listed = {
        {"z/1.html", "beta"}, {"b/2.html", "Alpha"}, {"a/3.html", "alpha"}, {"c/4.html", ""},
        {"a/3.html", "alpha"}, {"d/5.html", "\u200Falpha"},
    };
    struct {
        bool browserOrder;
        std::vector<std::string> texts;
    } cases[] = {
        {true, {"z/1.html", "b/2.html", "a/3.html", "c/4.html", "a/3.html", "d/5.html"}},
        {false, {"a/3.html", "a/3.html", "b/2.html", "d/5.html", "z/1.html", "c/4.html"}},
    };
    for (const auto& c : cases) {
        std::vector<PageListEntry> pages = listed;
        arrangePageList(pages, c.browserOrder);
        std::vector<std::string> texts;
        for (const auto& p : pages) texts.push_back(p.text);
        EXPECT_EQ(texts, c.texts) << c.browserOrder;
    }
}

// A label is the title, an em dash, then the address. The title is left out when it is empty, when
// nothing is left after cleaning, or when it equals the address.
TEST(WebPageList, Labels) {
    const std::string longTitle = std::string(40, 'a') + std::string(40, 'b');
    const std::string longAddress = "host/" + std::string(200, 'x') + "/end.html";
    struct {
        std::string title, address, label;
    } cases[] = {
        {"Harbour photographs", "host/page.html", "Harbour photographs \u2014 host/page.html"},
        {"", "host/page.html", "host/page.html"},
        {"host/page.html", "host/page.html", "host/page.html"},
        // Control characters and direction marks go; the line is one line.
        {"  Tab\there\r\nnext\u200E\u202Eline\u0007 ", "h/p", "Tab here nextline \u2014 h/p"},
        {"\u202B\u2067\u2069", "h/p", "h/p"},
        // Long titles and addresses lose their middle.
        {longTitle, "h/p", std::string(30, 'a') + "\u2026" + std::string(29, 'b') + " \u2014 h/p"},
        {"T", longAddress, "T \u2014 host/" + std::string(45, 'x') + "\u2026" + std::string(40, 'x') + "/end.html"},
        {"M\u00FCnchen \u00E9t\u00E9", "h/m\u00FCnchen", "M\u00FCnchen \u00E9t\u00E9 \u2014 h/m\u00FCnchen"},
        // A right-to-left title is isolated from the address, which is isolated left to right.
        {"\u05E9\u05DC\u05D5\u05DD", "127.0.0.1/a.html",
         "\u2068\u05E9\u05DC\u05D5\u05DD\u2069 \u2014 \u2066127.0.0.1/a.html\u2069"},
        {"News \u0627\u0644\u0623\u062E\u0628\u0627\u0631 2", "h/p",
         "\u2068News \u0627\u0644\u0623\u062E\u0628\u0627\u0631 2\u2069 \u2014 \u2066h/p\u2069"},
    };
    for (const auto& c : cases) {
        const std::string label = pageEntryLabel(c.title, c.address);
        EXPECT_EQ(label, c.label) << c.title;
        // The bound adds 60 for the title, 3 for the " — " separator, 100 for the address and 4
        // for the isolate marks used in the right-to-left rows.
        EXPECT_LE(text::charCount(label), 60u + 3u + 100u + 4u) << c.title;
    }
}

}  // namespace
}  // namespace tessaly
