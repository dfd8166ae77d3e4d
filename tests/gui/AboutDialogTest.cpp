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

class AboutDialogGui : public ::testing::Test, protected test::PreviewParts {
protected:
    MemoryRegistry registry;
    test::RecordingProcessStarter processes;
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageAddress = "host/page.html";
        PreviewServices withRegistry = services();
        withRegistry.registry = &registry;
        withRegistry.processes = &processes;
        window = std::make_unique<PreviewWindow>(withRegistry);
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Opens the dialog as the person does: Help, About Tessaly...
    AboutDialog* openFromHelpMenu() {
        auto* help = window->findChild<QMenu*>("helpMenu");
        EXPECT_NE(help, nullptr);
        QAction* about = nullptr;
        for (QAction* a : help->actions())
            if (a->text() == "&About Tessaly...") about = a;
        EXPECT_NE(about, nullptr);
        if (!about) return nullptr;
        about->trigger();
        AboutDialog* dialog = window->aboutDialog();
        EXPECT_NE(dialog, nullptr);
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }
};

TEST_F(AboutDialogGui, ShowsEveryControlWhereItWasDesigned) {
    AboutDialog* dialog = openFromHelpMenu();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "About Ombrel");
    EXPECT_EQ(dialog->size(), QSize(382, 237));
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << "fixed border";
    EXPECT_FALSE(dialog->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(dialog->windowType(), Qt::Dialog);
    EXPECT_EQ(dialog->parentWidget(), window.get()) << "a transient dialog stays out of the taskbar";
    EXPECT_TRUE(dialog->isModal());
    EXPECT_FALSE(dialog->windowIcon().isNull());

    auto* ok = dialog->findChild<QPushButton*>("cmdOK");
    auto* sysInfo = dialog->findChild<QPushButton*>("cmdSysInfo");
    ASSERT_TRUE(ok && sysInfo);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->geometry(), QRect(283, 175, 84, 23));
    EXPECT_TRUE(ok->isDefault());
    EXPECT_EQ(sysInfo->text(), "&System Info...");
    EXPECT_EQ(sysInfo->geometry(), QRect(284, 205, 83, 23));
    EXPECT_EQ(ok->nextInFocusChain(), sysInfo);

    const QColor blue(0, 0, 255);
    struct {
        const char* name;
        QRect rect;
        double points;
        bool bold;
        QColor colour;
        QString text;
    } labels[] = {
        {"lblDescription", QRect(72, 72, 261, 78), 9.75, false, blue, kAboutDescription},
        {"lblDisclaimer", QRect(17, 175, 258, 55), 8, false, Qt::black, kAboutDisclaimer},
        {"lblTitle", QRect(70, 24, 267, 32), 12, true, blue, "Ombrel"},
        {"lblVersion", QRect(72, 52, 259, 15), 9.75, false, blue, "Version 1.0"},
    };
    for (const auto& l : labels) {
        auto* label = dialog->findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text);
        EXPECT_EQ(label->geometry(), l.rect) << l.name;
        EXPECT_DOUBLE_EQ(label->font().pointSizeF(), l.points) << l.name;
        EXPECT_EQ(label->font().bold(), l.bold) << l.name;
        EXPECT_EQ(QFontInfo(label->font()).family(), "Liberation Sans") << l.name;
        EXPECT_EQ(label->palette().color(QPalette::WindowText), l.colour) << l.name;
        EXPECT_TRUE(label->isVisible());
        // The text fits its designed rectangle.
        EXPECT_LE(label->heightForWidth(label->width()), label->height()) << l.name;
    }
    EXPECT_TRUE(QString(kAboutDisclaimer).contains("@tessaly.example"));

    auto* image = dialog->findChild<QLabel*>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->geometry(), QRect(16, 16, 49, 49));
    EXPECT_EQ(image->pixmap().size(), QSize(74, 65));

    auto* store = dialog->findChild<QPlainTextEdit*>("txtBaseHtmlCode");
    ASSERT_NE(store, nullptr);
    EXPECT_FALSE(store->isVisible());
    // A text box keeps its line ends as LF; the gallery reads the exact text (CR LF) from the logic.
    EXPECT_EQ(store->toPlainText(), QString::fromStdString(galleryHeadTemplate()).replace("\r\n", "\n"));
    EXPECT_FALSE(store->toPlainText().isEmpty());

    // The etched separator: grey on row 163 from x 6, white on rows 164 and 165 from x 7, to x 377.
    test::pumpFor(300);
    const QImage shot = dialog->grab().toImage();
    shot.save(test::screenshotPath("about-dialog"));
    for (int x : {7, 100, 377}) {
        EXPECT_EQ(shot.pixelColor(x, 163), QColor(0x80, 0x80, 0x80)) << x;
        EXPECT_EQ(shot.pixelColor(x, 164), QColor(Qt::white)) << x;
        EXPECT_EQ(shot.pixelColor(x, 165), QColor(Qt::white)) << x;
    }
    EXPECT_NE(shot.pixelColor(100, 162), QColor(0x80, 0x80, 0x80));
    EXPECT_NE(shot.pixelColor(100, 166), QColor(Qt::white));
}

TEST_F(AboutDialogGui, EscapeAndEnterPressOk) {
    AboutDialog* dialog = openFromHelpMenu();
    ASSERT_NE(dialog, nullptr);
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(window->isVisible()) << "Escape in the dialog does not close the preview window";
    EXPECT_EQ(app.ended, 0);

    EXPECT_EQ(openFromHelpMenu(), dialog) << "the same About window each time";
    dialog->findChild<QPushButton*>("cmdOK")->setFocus();
    QTest::keyClick(dialog, Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());

    openFromHelpMenu();
    dialog->close();  // the close box
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(AboutDialogGui, SystemInfoStartsTheRegisteredProgramOrSaysItIsUnavailable) {
    AboutDialog* dialog = openFromHelpMenu();
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(dialog->findChild<QPushButton*>("cmdSysInfo"), Qt::LeftButton);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"System Information Is Unavailable At This Time"});
    EXPECT_TRUE(processes.started.empty());

    registry.setString(HKEY_LOCAL_MACHINE, kSysInfoKey, "PATH", "/usr/bin/hardinfo");
    auto* sysInfo = dialog->findChild<QPushButton*>("cmdSysInfo");
    EXPECT_EQ(sysInfo->shortcut(), QKeySequence("Alt+S")) << "S is the access key";
    QTest::mouseClick(sysInfo, Qt::LeftButton);
    ASSERT_EQ(processes.started.size(), 1u);
    EXPECT_EQ(processes.started[0].first, "/usr/bin/hardinfo");
    EXPECT_TRUE(dialog->isVisible());
}

}  // namespace
}  // namespace tessaly
