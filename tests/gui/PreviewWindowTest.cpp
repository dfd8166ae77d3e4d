#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QTest>
#include <QWebEngineView>

#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"

namespace tessaly {
namespace {

class PreviewWindowGui : public ::testing::Test, protected test::PreviewParts {
protected:
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageAddress = "host/page.html";
        window = std::make_unique<PreviewWindow>(services());
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
};

TEST_F(PreviewWindowGui, ShowsThePreviewBrowserAboveSevenPictureButtons) {
    EXPECT_EQ(window->windowTitle(), "Tessaly");
    EXPECT_EQ(window->centralWidget()->size(), QSize(693, 689));
    EXPECT_EQ(window->previewView()->geometry(), QRect(5, 20, 683, 623));

    struct {
        const char* name;
        const char* caption;
        int left;
        const char* tip;
    } buttons[] = {
        {"cmdTutorial", "Tutorial", 8, "You can see its online tutorial here"},
        {"cmdSaveAsPDF", "Save As Pdf", 105, "Save selected Web Page as PDF File."},
        {"cmdSavePage", "Save Page", 200, "Save selected Web Page."},
        {"cmdCheckDomain", "Check Domain", 300, "Open Home Page to selected Web Page."},
        {"cmdIpLocation", "IP Location", 397, "Check your Ip location"},
        {"cmdInternetSpeed", "Internet Speed", 495, "Check your internet download/upload speed"},
        {"cmdClose", "Close", 592, ""},
    };
    for (const auto& b : buttons) {
        QToolButton* button = window->button(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->geometry(), QRect(b.left, 648, 97, 39)) << b.name;
        EXPECT_EQ(button->toolTip(), b.tip);
        EXPECT_FALSE(button->icon().isNull()) << b.name;
        EXPECT_TRUE(button->isVisible());
    }
    auto* hidden = window->findChild<QWebEngineView*>("wbCreateImagee");
    EXPECT_EQ(hidden->geometry().top(), -200);
    EXPECT_FALSE(window->findChild<QWidget*>("cmbWebPage")->isVisible());

    test::pumpFor(1500);
    window->grab().save(test::screenshotPath("preview-window"));
}

// Pages in the window's embedded browsers open no dialogs: alert, confirm and prompt are answered
// at once (dismissed, false, cancelled) and counted in the status line, so a page that keeps
// calling alert() neither traps the person nor holds a load.
TEST_F(PreviewWindowGui, PageDialogsAreAnsweredUnseenAndCounted) {
    int shown = 0;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                ++shown;
                dialog->reject();
            }
    });
    watchdog.start(20);
    const std::string page =
        "<html><body><script>for (var i = 0; i < 100; i++) alert(i);"
        "document.title = confirm('c') + '|' + prompt('p', 'd');</script><p>after</p></body></html>";
    for (WebEngineBrowser* browser : {&window->previewBrowser(), &window->hiddenBrowser()}) {
        auto document = browser->Document();
        document->clear();
        document->write(page);
        document->close();
        ASSERT_TRUE(test::pumpUntil([&] { return !browser->Busy(); }, 20000)) << "the load ends";
        EXPECT_EQ(runPageScript(browser->page(), "document.title").toString(), "false|null");
    }
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(window->pageDialogs().count(), 204);
    const auto* status = window->findChild<QLabel*>("linkStatus");
    EXPECT_TRUE(status->text().endsWith("204 page dialogs were answered without showing them."))
        << status->text().toStdString();
    window->grab().save(test::screenshotPath("preview-window-page-dialogs"));
}

TEST_F(PreviewWindowGui, EscapeClosesTheWindowEvenWhileAButtonHasTheFocus) {
    QToolButton* tutorial = window->button("cmdTutorial");
    tutorial->setFocus();
    test::pumpUntil([&] { return tutorial->hasFocus(); }, 2000);
    QTest::keyClick(tutorial, Qt::Key_A);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(tutorial, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.ended, 1);
}

TEST_F(PreviewWindowGui, EscapeClosesTheWindowWhileThePreviewBrowserHasTheFocus) {
    QWebEngineView* view = window->previewView();
    view->setFocus();
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    test::pumpUntil([&] { return target->hasFocus(); }, 3000);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.ended, 1);
}

TEST_F(PreviewWindowGui, CloseButtonWithAnEmptyPageAddressLeavesTheProgramRunning) {
    state.PageAddress = "";
    state.KeepAlive = 1;
    QTest::mouseClick(window->button("cmdClose"), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.ended, 0);
    EXPECT_EQ(state.KeepAlive, 0);
}

TEST_F(PreviewWindowGui, TheWebPageMenuListsTheOpenPages) {
    host.addWindow("http://a/1.html");
    host.addWindow("file:///tmp/b%20c.html");
    QMenu* menu = window->findChild<QMenu*>("webPageMenu");
    ASSERT_NE(menu, nullptr);
    emit menu->aboutToShow();
    QStringList entries;
    for (QAction* a : menu->actions()) entries << a->text();
    EXPECT_EQ(entries, (QStringList{"a/1.html", "tmp\\b c.html"}));
}

}  // namespace
}  // namespace tessaly
