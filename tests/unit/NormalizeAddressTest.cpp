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
    for (const auto& c : cases) EXPECT_EQ(NormalizeAddress(c.in), c.out) << c.in;
}

// Each page key is what start-up makes of a command line: everything after the last "//".
TEST(FindBrowserWindow, MatchRules) {
    MemoryBrowserHost host;
    auto folder = host.addWindow("https://host/page.html");
    folder->fullName = "C:\\Windows\\explorer.exe";
    auto plain = host.addWindow("http://host/plain.html");
    auto secure = host.addWindow("https://host/page.html");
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
        std::shared_ptr<BrowserWindow> current = plain;
        std::string target = c.key;
        lookUpBrowserWindow(host, target, current);
        EXPECT_EQ(current, c.found) << c.key << ": " << c.why;
        EXPECT_EQ(target, c.key) << "the key itself stays as given";
    }
    (void)twin;
}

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
    lookUpBrowserWindow(host, target, current);
    EXPECT_EQ(target, "");
    EXPECT_EQ(current, empty);
}

TEST(FindBrowserWindow, AWindowThatGoesDuringTheLookupRaises) {
    MemoryBrowserHost host;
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
    EXPECT_EQ(listBrowserPages(host), (std::vector<std::string>{"a/1.html", "tmp/x y.html", "a/1.html"}));
}

}  // namespace
}  // namespace tessaly
