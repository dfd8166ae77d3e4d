/*
 * Drives a WebEngineBrowser over a QWebEnginePage, either by navigating to test pages or by
 * writing markup through Document() with clear, write and close. It checks the results by running
 * JavaScript with runPageScript, and every case waits on Busy() before reading the page. The
 * written-page cases fix how such markup is shown: from a file in sessionTempFolder(), with the
 * resource folder as base unless the page sets its own, and decoded as UTF-8. The last case checks
 * QtSettingsStore on its own, with the settings paths redirected into a temporary folder.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRect>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include "desktop/QtSettingsStore.h"
#include "desktop/SessionTempFolder.h"
#include "support/GuiHelpers.h"
#include "webengine/WebEngineBrowser.h"
#include "webengine/PageScript.h"

namespace tessaly {
namespace {

class WebEngineBrowserTest : public ::testing::Test {
protected:
    QWebEnginePage page;
    WebEngineBrowser browser{&page, TESSALY_RESOURCE_DIR};

    // After Navigate, Busy() is polled for up to 15 seconds, so the checks only run on a finished
    // load.
    void load(const std::string& address) {
        browser.Navigate(address);
        ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 15000));
    }
};

TEST_F(WebEngineBrowserTest, ReadsTheImagesOfALoadedPage) {
    load(TESSALY_TEST_DATA "/pages/three-images.html");
    EXPECT_EQ(browser.ReadyState(), 4);
    auto doc = browser.Document();
    auto images = doc->images();
    ASSERT_EQ(images->length(), 3);
    auto red = images->item(0);
    EXPECT_TRUE(red->src().ends_with("/pages/red.png"));
    EXPECT_EQ(red->height(), 30);
    EXPECT_EQ(red->width(), 40);
    // fileSize() returns text, which is compared with the byte size of the file on disk.
    EXPECT_EQ(red->fileSize(), std::to_string(QFile(TESSALY_TEST_DATA "/pages/red.png").size()));
    EXPECT_EQ(images->item(1)->fileSize(), "43") << "a data: address has its payload's size";
    EXPECT_EQ(images->item(2)->fileSize(), "") << "a broken image has no size";
    EXPECT_EQ(images->item(2)->height(), 200);
    EXPECT_GT(doc->all()->length(), 8);
    EXPECT_EQ(doc->getElementsByTagName("embed")->length(), 1);
    EXPECT_TRUE(doc->getElementsByTagName("embed")->item(0)->src().ends_with("/pages/movie.swf"));
    EXPECT_EQ(doc->getElementsByTagName("iframe")->item(0)->src(), "about:blank");
    // Index 3 is one past the three images, so the call throws.
    EXPECT_THROW(images->item(3), std::exception);
}

TEST_F(WebEngineBrowserTest, AWrittenPageShowsWithItsLocalStylesheet) {
    auto doc = browser.Document();
    doc->clear();
    // The stylesheet is linked by an absolute local path; the body's background colour checked
    // below shows that it was applied.
    doc->write("<html><head><link rel=stylesheet href=\"" TESSALY_TEST_DATA "/pages/green.css\"></head>");
    doc->write("<body><p id=p>written</p><img src=\"" TESSALY_TEST_DATA "/pages/red.png\"></body></html>");
    doc->close();
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 15000));
    EXPECT_EQ(runPageScript(&page, "document.getElementById('p').textContent").toString(), "written");
    EXPECT_EQ(runPageScript(&page, "getComputedStyle(document.body).backgroundColor").toString(), "rgb(0, 128, 0)");
    EXPECT_EQ(runPageScript(&page, "document.images[0].naturalWidth").toInt(), 40);
}

TEST_F(WebEngineBrowserTest, APageOverTwoMegabytesIsShownWhole) {
    std::string big = "<html><body><p id=last>";
    // 3 MiB of text puts the page past two megabytes. The checks read the last paragraph's length
    // and an image placed after it, so the whole page must have arrived.
    big += std::string(3 * 1024 * 1024, 'x');
    big += "</p><img src=\"" TESSALY_TEST_DATA "/pages/red.png\"></body></html>";
    auto doc = browser.Document();
    doc->clear();
    doc->write(big);
    doc->close();
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 20000));
    EXPECT_EQ(runPageScript(&page, "document.getElementById('last').textContent.length").toInt(), 3 * 1024 * 1024);
    EXPECT_EQ(runPageScript(&page, "document.images[0].naturalWidth").toInt(), 40);
}

// Every written page, small or large, is shown from a file of its own in the program's temporary
// folder; addresses relative to the resource folder load as before, and an earlier page's file goes
// as the next page is written.
TEST_F(WebEngineBrowserTest, AWrittenPageIsShownFromAFileBasedInTheResourceFolder) {
    const QString folder = QDir(TESSALY_RESOURCE_DIR).absolutePath();
    // Any png in the resource folder's icons folder will do. The page names it by a relative
    // address, which only resolves if the base is the resource folder.
    const QString icon = QDir(folder + "/icons").entryList({"*.png"}, QDir::Files).value(0);
    ASSERT_FALSE(icon.isEmpty());
    QString previous;
    // The sizes go small, large, small, so the file and removal checks cover the switch in both
    // directions.
    for (std::size_t padding : {std::size_t{0}, std::size_t{3 * 1024 * 1024}, std::size_t{0}}) {
        SCOPED_TRACE(padding);
        auto doc = browser.Document();
        doc->clear();
        doc->write("<!DOCTYPE html><html><head><title>t</title></head><body><img src=\"icons/" + icon.toStdString() +
                   "\"><!--" + std::string(padding, 'x') + "--></body></html>");
        doc->close();
        ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 20000));
        const QUrl url = page.url();
        ASSERT_TRUE(url.isLocalFile()) << url.toString().toStdString();
        // The written page's file must lie inside sessionTempFolder().
        EXPECT_TRUE(url.toLocalFile().startsWith(sessionTempFolder() + "/"));
        EXPECT_TRUE(QFile::exists(url.toLocalFile()));
        EXPECT_EQ(runPageScript(&page, "document.compatMode").toString(), "CSS1Compat") << "the doctype still counts";
        // The base is the resource folder with a trailing slash, even though the page itself is
        // loaded from the temporary folder.
        EXPECT_EQ(runPageScript(&page, "document.baseURI").toString(), QUrl::fromLocalFile(folder + "/").toString());
        EXPECT_GT(runPageScript(&page, "document.images[0].naturalWidth").toInt(), 0);
        // From the second page on, the file of the page before must be gone.
        if (!previous.isEmpty()) {
            EXPECT_FALSE(QFile::exists(previous)) << "the earlier page's file is left behind";
        }
        previous = url.toLocalFile();
    }
}

// A page that names its own base keeps it.
TEST_F(WebEngineBrowserTest, AWrittenPageKeepsItsOwnBase) {
    auto doc = browser.Document();
    doc->clear();
    // The base is only named here; the empty body loads nothing from it.
    doc->write("<html><head><base href=\"http://127.0.0.1:9/x/\"></head><body></body></html>");
    doc->close();
    ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 15000));
    EXPECT_EQ(runPageScript(&page, "document.baseURI").toString(), "http://127.0.0.1:9/x/");
}

// A written page is read as UTF-8 even when it declares nothing, small or large, so no encoding is
// guessed from its bytes.
TEST_F(WebEngineBrowserTest, AWrittenPageIsReadAsUtf8) {
    for (std::size_t padding : {std::size_t{0}, std::size_t{3 * 1024 * 1024}}) {
        SCOPED_TRACE(padding);
        auto doc = browser.Document();
        doc->clear();
        // The paragraph holds two- and three-byte UTF-8 sequences, and the page declares no
        // charset; a guessed single-byte encoding would turn them into other characters.
        doc->write("<html><body><p id=p>caf\xC3\xA9 \xE2\x82\xAC</p><!--" + std::string(padding, 'x') +
                   "--></body></html>");
        doc->close();
        ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 15000));
        EXPECT_EQ(runPageScript(&page, "document.characterSet").toString(), "UTF-8");
        EXPECT_EQ(runPageScript(&page, "document.getElementById('p').textContent").toString(),
                  QString::fromUtf8("caf\xC3\xA9 \xE2\x82\xAC"));
    }
}

TEST_F(WebEngineBrowserTest, AScriptErrorIsAFailure) {
    load(TESSALY_TEST_DATA "/pages/three-images.html");
    // A reference to an undefined name makes runPageScript throw.
    EXPECT_THROW(runPageScript(&page, "nosuchthing.x"), std::exception);
}

TEST(QtSettingsStoreTest, WritesTheEntryInUserScope) {
    QTemporaryDir home;
    // Test mode, XDG_CONFIG_HOME and QSettings::setPath together send user-scope settings into the
    // temporary folder, so the real settings are left alone.
    QStandardPaths::setTestModeEnabled(true);
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
    QtSettingsStore store;
    store.saveSetting("Quillet", "WebSite", "Url", "http://127.0.0.1:1/Quillet");
    EXPECT_EQ(store.getSetting("Quillet", "WebSite", "Url"), "http://127.0.0.1:1/Quillet");
    // The first argument names both the folder and the file: home/Quillet/Quillet.conf.
    EXPECT_TRUE(QFile::exists(home.path() + "/Quillet/Quillet.conf"));
}

}  // namespace
}  // namespace tessaly
