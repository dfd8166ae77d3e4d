#include <gtest/gtest.h>

#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "HeadlessChromium.h"
#include "OnceOnlyGallery.h"
#include "PreviewWindow.h"
#include "devtools/DevToolsBrowserHost.h"
#include "shared/Failure.h"
#include "startup/MduMain.h"
#include "startup/NormalizeAddress.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"
#include "webengine/BrowserPictures.h"
#include "webengine/PageScript.h"
#include "webengine/WebEngineBrowser.h"

// The gallery shows the pictures of the person's browser: a tab of a real headless Chromium,
// linked through its DevTools port, whose server gives each picture once; and a picture that the
// browser cannot give comes from the network as before.

namespace tessaly {
namespace {

TEST(GalleryPictures, ComeFromTheChromiumTab) {
    test::OnceOnlyGallery page;
    test::HeadlessChromium chromium({page.address()});
    ASSERT_TRUE(chromium.started());
    ASSERT_TRUE(test::pumpUntil([&] { return page.loaded(); }, 30000)) << "the browser loaded the page";

    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    devtools::DevToolsBrowserHost host(devtools::parseDevToolsEndpoint(QString::number(chromium.port()), "test"),
                                       prompts, shell);
    PreviewServices services{state, host, prompts, app, pump, shell};
    services.decimalSeparator = ".";
    PreviewWindow window(services);
    window.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::pumpUntil(
        [&] {
            std::string key = NormalizeAddress(page.address().toStdString());
            lookUpBrowserWindow(host, key, state.CurrentBrowser);
            return state.CurrentBrowser && state.CurrentBrowser->LocationName() == "Once only";
        },
        20000));

    page.showAndCheck(window);
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    ASSERT_NE(window.previewBrowser().browserPictures(), nullptr);
    EXPECT_EQ(window.previewBrowser().browserPictures()->given(), test::OnceOnlyGallery::kPictures);
    test::pumpFor(500);
    window.grab().save(test::screenshotPath("gallery-pictures-from-chromium"));
}

// A browser window that gives one picture as the case says, and records what it was asked.
class OnePictureWindow : public BrowserWindow {
public:
    enum class Gives { Bytes, NotAvailable, TooLarge, Failure };
    OnePictureWindow(Gives gives, QByteArray bytes) : m_gives(gives), m_bytes(std::move(bytes)) {}
    std::string FullName() override { return "chromium"; }
    std::string LocationURL() override { return {}; }
    std::string LocationName() override { return {}; }
    std::shared_ptr<HtmlDocument> Document() override { return nullptr; }
    void ExecWB(int, int) override {}
    std::string savedPath() override { return {}; }
    std::vector<PictureFile> pictures(const std::vector<std::string>& addresses, std::int64_t) override {
        asked.insert(asked.end(), addresses.begin(), addresses.end());
        if (m_gives == Gives::Failure) throw Failure("The browser tab has closed.");
        std::vector<PictureFile> out(addresses.size());
        for (PictureFile& f : out) {
            if (m_gives == Gives::Bytes) {
                f.state = PictureFile::State::Available;
                f.mediaType = "image/png";
                f.bytes = m_bytes.toStdString();
            } else if (m_gives == Gives::TooLarge) {
                f.state = PictureFile::State::TooLarge;
            }
        }
        return out;
    }
    std::vector<std::string> asked;

private:
    Gives m_gives;
    QByteArray m_bytes;
};

TEST(GalleryPictures, APictureTheBrowserCannotGiveComesFromTheNetwork) {
    test::OnceOnlyGallery server;  // its pictures, each given once
    const QString origin = server.server.origin();
    QWebEnginePage page(QWebEngineProfile::defaultProfile());
    WebEngineBrowser browser(&page, TESSALY_RESOURCE_DIR);
    ASSERT_TRUE(browserPictureSchemeRegistered());
    using Gives = OnePictureWindow::Gives;
    const struct {
        Gives gives;
        int picture;
        bool fromNetwork;
    } cases[] = {{Gives::Bytes, 1, false},
                 {Gives::NotAvailable, 2, true},
                 {Gives::TooLarge, 3, true},
                 {Gives::Failure, 4, true}};
    int other = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        const std::string armed = (origin + "/img/" + QString::number(c.picture) + ".png").toStdString();
        // A picture of the page that the gallery does not name goes to the network untouched.
        const std::string unnamed = (origin + "/img/" + QString::number(other++) + ".png").toStdString();
        auto window = std::make_shared<OnePictureWindow>(c.gives, server.pictures[c.picture]);
        browser.takePicturesFrom(window, {armed});
        const std::string text = "<html><body><img src=\"" + armed + "\"><img src=\"" + unnamed + "\"></body></html>";
        auto document = browser.Document();
        document->clear();
        document->write(text);
        document->close();
        // The load event comes once both pictures have arrived, or failed.
        ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 20000));
        const QVariantList sizes = runPageScript(&page, "Array.from(document.images).map(i => i.naturalWidth)").toList();
        ASSERT_EQ(sizes.size(), 2);
        EXPECT_EQ(sizes.at(0).toInt(), test::OnceOnlyGallery::size(c.picture).width());
        EXPECT_EQ(sizes.at(1).toInt(), test::OnceOnlyGallery::size(other - 1).width());
        EXPECT_EQ(window->asked, std::vector<std::string>{armed});
        EXPECT_EQ(server.served.contains(c.picture), c.fromNetwork);
    }
    // A page the control navigates to takes nothing from the last window.
    auto window = std::make_shared<OnePictureWindow>(Gives::Bytes, server.pictures[5]);
    browser.takePicturesFrom(window, {(origin + "/img/5.png").toStdString()});
    browser.Navigate((origin + "/img/5.png").toStdString());
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 20000));
    EXPECT_TRUE(window->asked.empty());
    EXPECT_TRUE(server.served.contains(5));
    EXPECT_EQ(server.repeatedRequests(), QString());

    // A link followed inside a written page: the page it leads to fetches its pictures itself,
    // although the browser already gave the written page the file of one of them.
    window = std::make_shared<OnePictureWindow>(Gives::Bytes, server.pictures[6]);
    browser.takePicturesFrom(window, {(origin + "/img/6.png").toStdString()});
    auto document = browser.Document();
    document->clear();
    document->write("<html><body><a id=\"away\" href=\"" + (origin + "/page.html").toStdString() +
                    "\">away</a></body></html>");
    document->close();
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 20000));
    ASSERT_TRUE(test::pumpUntil([&] { return !window->asked.empty(); }, 20000));
    runPageScript(&page, "document.getElementById('away').click()");
    EXPECT_TRUE(test::pumpUntil([&] { return server.served.contains(6); }, 20000));
}

}  // namespace
}  // namespace tessaly
