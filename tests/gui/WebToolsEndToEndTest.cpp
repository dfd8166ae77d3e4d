#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>

#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "shared/MakerSite.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// A click on Check Domain in the real window, with the maker's site on a loopback server and a
// real headless Chromium as the person's browser.

namespace tessaly {
namespace {

// Points the maker's site at `root` for the test's life.
class SiteRootOverride {
public:
    explicit SiteRootOverride(const QString& root) {
        if (const char* old = std::getenv(kMakerSiteRootEnv)) m_saved = old;
        setenv(kMakerSiteRootEnv, root.toUtf8().constData(), 1);
    }
    ~SiteRootOverride() {
        if (m_saved)
            setenv(kMakerSiteRootEnv, m_saved->c_str(), 1);
        else
            unsetenv(kMakerSiteRootEnv);
    }

private:
    std::optional<std::string> m_saved;
};

// The browser's page targets and how many windows they are in.
struct BrowserPages {
    std::vector<QString> urls;
    std::size_t windows = 0;
};

BrowserPages pagesOf(devtools::DevToolsLink& link) {
    BrowserPages pages;
    std::set<int> windowIds;
    for (const auto& t : link.targets(5000)) {
        if (t.type != "page") continue;
        pages.urls.push_back(t.url);
        const QJsonObject reply = link.call({"Browser.getWindowForTarget", {{"targetId", t.id}}, {}}, 5000);
        windowIds.insert(reply.value("windowId").toInt());
    }
    pages.windows = windowIds.size();
    return pages;
}

TEST(WebToolsEndToEnd, CheckDomainOpensANewBrowserWindowOnTheWrapperAddress) {
    test::LoopbackHttpServer site;
    site.setHandler([](const test::LoopbackHttpServer::Request&, test::LoopbackHttpServer::Reply& reply) {
        reply.body = "<title>wrapper</title><p>wrapper</p>";
        return true;
    });
    SiteRootOverride root(site.origin());
    test::HeadlessChromium chromium;
    ASSERT_TRUE(chromium.started());
    const auto endpoint = devtools::parseDevToolsEndpoint("127.0.0.1:" + QString::number(chromium.port()), "test");

    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    state.PageUrl = "http://shop.example/item?id=7&lang=en";
    state.PageAddress = "shop.example/item?id=7&lang=en";
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    devtools::DevToolsBrowserHost host(endpoint, prompts, shell);
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
    window.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto link = devtools::DevToolsLink::connect(endpoint, 5000);
    const BrowserPages before = pagesOf(*link);

    QTest::mouseClick(window.button("cmdCheckDomain"), Qt::LeftButton);
    const QByteArray wrapper = "/Quillet/FreeTessaly.php?url=";
    ASSERT_TRUE(test::pumpUntil([&] { return !site.requestsTo(wrapper).isEmpty(); }, 20000));
    EXPECT_EQ(site.requestsTo(wrapper).size(), 1);
    EXPECT_EQ(site.requestsTo(wrapper)[0].path, wrapper + "https://who.is/whois/shop.example/item?id=7&lang=en");

    const QString address = site.origin() + "/Quillet/FreeTessaly.php?url=https://who.is/whois/shop.example/item?id=7&lang=en";
    BrowserPages after;
    EXPECT_TRUE(test::pumpUntil([&] {
        after = pagesOf(*link);
        return std::count(after.urls.begin(), after.urls.end(), address) == 1;
    }, 10000));
    EXPECT_EQ(after.windows, before.windows + 1) << "a new window, not a tab";
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_TRUE(shell.opened.empty()) << "the linked browser opened it, not the desktop";
}

}  // namespace
}  // namespace tessaly
