/*
 * Checks the About dialog as it is reached from the preview window's Help menu: its controls,
 * fonts, colours, order and etched separator, the keys and close box that hide it, and its System
 * Info button. The fixture builds a shown preview window over an in-memory registry and a process
 * starter that records what it is asked to run. The System Info button reads a program path from
 * that registry. When the value is absent it shows a message, and when it is present it starts the
 * program. The window keeps one dialog, so each opening returns the same object.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "AboutDialog.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryHeadTemplate.h"
#include "shared/MemoryRegistry.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

// PreviewParts supplies the state, prompts, app and default services that this fixture adjusts.
class AboutDialogGui : public ::testing::Test, protected test::PreviewParts {
protected:
    MemoryRegistry registry;
    test::RecordingProcessStarter processes;
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageAddress = "host/page.html";
        // A copy of the default services is changed so the window uses this fixture's registry and
        // records process starts in `processes`.
        PreviewServices withRegistry = services();
        withRegistry.registry = &registry;
        withRegistry.processes = &processes;
        window = std::make_unique<PreviewWindow>(withRegistry);
        window->showAndLoad();
        // A fatal failure here makes gtest skip the test body, so no test runs against a window
        // that never showed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens the dialog as the person does: Help, About Tessaly...
    AboutDialog* openFromHelpMenu() {
        auto* help = window->findChild<QMenu*>("helpMenu");
        EXPECT_NE(help, nullptr);
        QAction* about = nullptr;
        // The text includes the & marking the access key, and if two actions match, the last one
        // wins.
        for (QAction* a : help->actions())
            if (a->text() == "&About Tessaly...") about = a;
        EXPECT_NE(about, nullptr);
        // ASSERT macros cannot be used in a function returning a pointer, so failures are recorded
        // with EXPECT, and nullptr lets each caller stop with its own ASSERT_NE.
        if (!about) return nullptr;
        about->trigger();
        // The dialog is read back from the window rather than from the action, which is what lets
        // the second test compare pointers across openings.
        AboutDialog* dialog = window->aboutDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
};

TEST_F(AboutDialogGui, ShowsEveryControlInItsPlace) {
    AboutDialog* dialog = openFromHelpMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "About Ombrel");
    EXPECT_GE(dialog->width(), 382);
    EXPECT_GE(dialog->height(), 237);
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    EXPECT_EQ(dialog->parentWidget(), window.get()) << "a transient dialog stays out of the taskbar";
    EXPECT_TRUE(dialog->isModal());
    EXPECT_FALSE(dialog->windowIcon().isNull());

    auto* ok = dialog->findChild<QPushButton*>("cmdOK");
    auto* sysInfo = dialog->findChild<QPushButton*>("cmdSysInfo");
    ASSERT_TRUE(ok && sysInfo);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(sysInfo->text(), "&System Info...");
    // Tab must go from OK straight to System Info.
    EXPECT_EQ(ok->nextInFocusChain(), sysInfo);
    EXPECT_LT(ok->geometry().bottom(), sysInfo->geometry().top()) << "System Info under OK";
    // OK's left edge lies past the dialog's middle.
    EXPECT_GT(ok->x(), dialog->width() / 2) << "the buttons on the right";

    const QColor blue(0, 0, 255);
    struct {
        const char* name;
        double points;
        bool bold;
        QColor colour;
        QString text;
    } labels[] = {
        {"lblTitle", 12, true, blue, "Ombrel"},
        {"lblVersion", 9.75, false, blue, "Version 1.0"},
        {"lblDescription", 9.75, false, blue, kAboutDescription},
        {"lblDisclaimer", 8, false, Qt::black, kAboutDisclaimer},
    };
    // Starting at -1 lets a first label at y 0 pass the strict check; each later label must then
    // sit lower, giving the order title, version, description, disclaimer.
    int top = -1;
    for (const auto& l : labels) {
        auto* label = dialog->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text);
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), l.points) << l.name;
        EXPECT_EQ(label->font().bold(), l.bold) << l.name;
        // QFontInfo reports the family actually resolved, so an unavailable font fails even when
        // the requested name matches.
        EXPECT_EQ(QFontInfo(label->font()).family(), "Liberation Sans") << l.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), l.colour) << l.name;
        EXPECT_TRUE(label->isVisible());
        EXPECT_GT(label->y(), top) << "top to bottom: " << l.name;
        top = label->y();
        // The whole text shows.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << l.name;
    }
    EXPECT_TRUE(QString(kAboutDisclaimer).contains("@tessaly.example"));

    auto* image = dialog->findChild<QLabel*>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(49, 49));
    EXPECT_EQ(image->pixmap().size(), QSize(74, 65));
    // The gallery's head template is the gallery builder's: no text box keeps it.
    EXPECT_TRUE(dialog->findChildren<QPlainTextEdit*>().isEmpty());

    // The etched separator: a grey line over a white line two pixels high, across the dialog.
    auto* line = dialog->findChild<QWidget*>("Line1");
    ASSERT_NE(line, nullptr);
    EXPECT_GT(line->width(), dialog->width() * 9 / 10);
    // Events are run first so the separator has painted before it is grabbed.
    test::pumpFor(300);
    const QImage shot = line->grab().toImage();
    dialog->grab().save(test::screenshotPath("about-dialog"));
    // Samples both ends and the middle: for a 400-pixel line, x is 2, 200 and 398, and at each the
    // top row must be grey 0x80 and the next two rows white.
    for (int x : {2, line->width() / 2, line->width() - 2}) {
        EXPECT_EQ(shot.pixelColor(x, 0), QColor(0x80, 0x80, 0x80)) << x;
        EXPECT_EQ(shot.pixelColor(x, 1), QColor(Qt::white)) << x;
        EXPECT_EQ(shot.pixelColor(x, 2), QColor(Qt::white)) << x;
    }
}

TEST_F(AboutDialogGui, EscapeAndEnterPressOk) {
    AboutDialog* dialog = openFromHelpMenu();
    ASSERT_NE(dialog, nullptr);
    // Escape must hide only the dialog, and app.ended staying 0 shows the application was not
    // ended.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(window->isVisible()) << "Escape in the dialog does not close the preview window";
    EXPECT_EQ(app.ended, 0);

    EXPECT_EQ(openFromHelpMenu(), dialog) << "the same About window each time";
    dialog->findChild<QPushButton*>("cmdOK")->setFocus();
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());

    openFromHelpMenu();
    // close() does what the title bar's close box does.
    dialog->close();  // the close box
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AboutDialogGui, SystemInfoStartsTheRegisteredProgramOrSaysItIsUnavailable) {
    AboutDialog* dialog = openFromHelpMenu();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    // With no registry value, clicking shows only the unavailable message and starts nothing.
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"System Information Is Unavailable At This Time"});
    EXPECT_TRUE(processes.started.empty());

    // The value is written after the dialog is already open, so the button must read the registry
    // at click time.
    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoKey, "PATH", "/usr/bin/hardinfo");
    auto* sysInfo = dialog->findChild<QPushButton*>("cmdSysInfo");
    // The & before S in the button text gives it Alt+S.
    EXPECT_EQ(sysInfo->shortcut(), QKeySequence("Alt+S")) << "S is the access key";
    QTest::mouseClick(sysInfo, Qt::LeftButton);
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].first, "/usr/bin/hardinfo");
    // Starting the program leaves the dialog open.
    EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace tessaly
