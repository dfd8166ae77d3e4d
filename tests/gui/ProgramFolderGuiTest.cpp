/*
 * Checks that a program folder whose path holds characters with meaning in an address still gives
 * working previews. It copies the shipped resources into such a folder, points the shared state's
 * AppPath at it, and drives a PreviewWindow over an in-memory browser host whose tab lists five
 * pictures served by a loopback server. The gallery is built and shown, then a page holding the
 * slideshow toolbar is written. After each step the test polls the preview until every picture has
 * loaded, and it also checks that the stylesheet's colour is applied.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEngineView>

#include "GalleryFixture.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "page_generators/SlideShowPage.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"

// A program folder whose name is full of characters that mean something in an address: the
// pages Tessaly writes still load its stylesheet and pictures.

namespace tessaly {
namespace {

// Copies files, then recurses into each subfolder. The results of QFile::copy are not checked, so
// the later check that ps.css exists is what catches a copy that did not happen.
void copyFolder(const QString& from, const QString& to) {
    QDir().mkpath(to);
    for (const QString& name : QDir(from).entryList(QDir::Files)) QFile::copy(from + "/" + name, to + "/" + name);
    for (const QString& name : QDir(from).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        copyFolder(from + "/" + name, to + "/" + name);
}

TEST(ProgramFolderGui, AnyFolderNameLoadsTheStylesheetAndEveryPicture) {
    QTemporaryDir root;
    // The name mixes &, #, %20, ? and a non-ASCII letter, and each of these changes meaning if the
    // path goes into a URL unescaped.
    const QString folder = root.filePath(QString::fromUtf8("R&D #1 %20 ?x caf\u00e9"));
    copyFolder(QStringLiteral(TESSALY_TEST_DATA "/../../resources/ship"), folder);
    ASSERT_TRUE(QFile::exists(folder + "/ps.css"));

    test::LoopbackHttpServer server;
    test::serveGalleryFixture(server);
    SharedState state;
    state.AppPath = folder.toStdString();
    MemoryBrowserHost host;
    auto tab = host.addWindow((server.origin() + "/page.html").toStdString());
    for (const char* n : {"01", "02", "03", "04", "05"})
        tab->document->elements.push_back({"img", (server.origin() + "/img/" + n + ".png").toStdString(), "1024", 10, 10});
    state.CurrentBrowser = tab;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    PreviewServices services{state, host, prompts, app, pump, shell};
    services.decimalSeparator = ".";
    PreviewWindow window(services);
    window.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto inPreview = [&](const QString& script) { return runPageScript(window.previewView()->page(), script); };
    // Polls for up to 20 s until the preview holds exactly `count` images, each complete with a
    // nonzero natural width. A broken image is complete but has width 0, so it fails the test.
    const auto allPicturesLoaded = [&](int count) {
        return test::pumpUntil(
            [&] {
                return inPreview("document.images.length === " + QString::number(count) +
                                 " && Array.from(document.images).every(i => i.complete && i.naturalWidth > 0)")
                    .toBool();
            },
            20000);
    };

    ASSERT_TRUE(window.logic().CreateImagePreview());
    window.logic().showGallery();
    EXPECT_TRUE(allPicturesLoaded(5));
    // The stylesheet is in force: the gallery area has its colour.
    EXPECT_TRUE(test::pumpUntil(
        [&] {
            return inPreview("getComputedStyle(document.querySelector('td.inside')).backgroundColor").toString() ==
                   "rgb(255, 244, 184)";
        },
        10000))
        << "the stylesheet in " << folder.toStdString() << " did not load";
    test::pumpFor(500);
    window.grab().save(test::screenshotPath("gallery-odd-program-folder"));

    // The slideshow's toolbar pictures, from the folder's Images/.
    state.PageHtml = "<!DOCTYPE html><html><body>" + slideShowToolbar(state.AppPath) + "</body></html>";
    window.logic().WritePreviewDocument();
    // The count is read from the generated HTML, so the check follows however many pictures
    // slideShowToolbar emits. Requiring more than five keeps the gallery's five leftover images
    // from passing the exact-count check.
    const int toolbarPictures = static_cast<int>(QString::fromStdString(state.PageHtml).count("<img "));
    ASSERT_GT(toolbarPictures, 5);
    EXPECT_TRUE(allPicturesLoaded(toolbarPictures)) << state.PageHtml;
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
}

}  // namespace
}  // namespace tessaly
