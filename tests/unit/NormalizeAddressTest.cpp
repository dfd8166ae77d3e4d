#include <gtest/gtest.h>

#include "browser_host/MemoryBrowserHost.h"
#include "startup/NormalizeAddress.h"

namespace tessaly {
namespace {

TEST(NormalizeAddress, Rules) {
    struct {
        std::string in, out;
    } cases[] = {
        {"http://host/page.html", "host/page.html"},
        {"https://host/page.html", "https://host/page.html"},
        {"HTTP://host/page.html", "HTTP://host/page.html"},
        {"ftp://host/f", "ftp://host/f"},
        {"about:blank", "about:blank"},
        {"file:///C:/dir/my%20page.htm", "C:\\dir\\my page.htm"},
        {"file:///home/u/a%20b.html", "home\\u\\a b.html"},
        {"http://host/a%20b.html", "host/a b.html"},
        {"http://host/redirect?to=http://x/", "host/redirect?to=x/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeAddress(c.in), c.out) << c.in;
}

TEST(FindBrowserWindow, MatchRules) {
    MemoryBrowserHost host;
    auto folder = host.addWindow("http://host/page.html");
    folder->fullName = "C:\\Windows\\explorer.exe";
    auto secure = host.addWindow("https://host/page.html");
    auto spaced = host.addWindow("http://host/a%20b.html");
    auto plain = host.addWindow("http://host/page.html");
    auto twin = host.addWindow("http://host/page.html");

    std::shared_ptr<BrowserWindow> current;
    std::string target = "host/page.html";
    LookUpBrowserWindow(host, target, current);
    EXPECT_EQ(current, plain) << "a folder window never matches; the first browser window in order wins";

    target = "https://host/page.html";
    LookUpBrowserWindow(host, target, current);
    EXPECT_EQ(current, secure);

    target = "host/a b.html";
    LookUpBrowserWindow(host, target, current);
    EXPECT_EQ(current, spaced);

    target = "host/a%20b.html";
    LookUpBrowserWindow(host, target, current);
    EXPECT_EQ(current, nullptr) << "a key with %20 matches nothing normalized";

    target = "host/missing.html";
    current = plain;
    LookUpBrowserWindow(host, target, current);
    EXPECT_EQ(current, nullptr);
    (void)twin;
}

TEST(FindBrowserWindow, AboutBlankBecomesEmptyOnceABrowserWindowIsExamined) {
    MemoryBrowserHost none;
    std::shared_ptr<BrowserWindow> current;
    std::string target = "about:blank";
    LookUpBrowserWindow(none, target, current);
    EXPECT_EQ(target, "about:blank");
    EXPECT_EQ(current, nullptr);

    MemoryBrowserHost host;
    host.addWindow("http://host/page.html");
    auto empty = host.addWindow("");
    target = "about:blank";
    LookUpBrowserWindow(host, target, current);
    EXPECT_EQ(target, "");
    EXPECT_EQ(current, empty);
}

TEST(FindBrowserWindow, AWindowThatGoesDuringTheLookupRaises) {
    MemoryBrowserHost host;
    host.addWindow("http://host/page.html")->gone = true;
    std::shared_ptr<BrowserWindow> current;
    std::string target = "host/page.html";
    EXPECT_THROW(LookUpBrowserWindow(host, target, current), std::exception);
}

TEST(FillPageList, ListsNormalizedAddressesOfBrowserWindowsOnly) {
    MemoryBrowserHost host;
    EXPECT_TRUE(ListBrowserPages(host).empty());
    host.addWindow("http://a/1.html");
    host.addWindow("   ");
    host.addWindow("");
    host.addWindow("file:///tmp/x%20y.html");
    host.addWindow("http://a/1.html");
    host.addWindow("http://b/")->fullName = "/usr/bin/nautilus";
    EXPECT_EQ(ListBrowserPages(host), (std::vector<std::string>{"a/1.html", "tmp\\x y.html", "a/1.html"}));
}

}  // namespace
}  // namespace tessaly
