#include <gtest/gtest.h>

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "AlbumWindow.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "QtAlbumWindowLauncher.h"
#include "integration/AlbumFixture.h"
#include "support/GuiHelpers.h"

namespace tessaly {
namespace {

class AlbumWindowGui : public test::AlbumDbTest {
protected:
    test::RecordingShell shell;

    void SetUp() override {
        AlbumDbTest::SetUp();
        state.PageUrl = "http://host/gallery/page.html";
        state.PageAddress = "host/gallery/page.html";
        AlbumStore store(state, prompts);
        std::int16_t id = 0;
        for (const char* name : {"Holidays", "Family", "Cats", "Garden"}) store.InsertCategory(name, AlbumType::Pictures, id);
        store.InsertCategory("Clips", AlbumType::YouTube, id);
    }

    std::unique_ptr<AlbumWindow> make(AlbumWindowMode mode) {
        auto w = std::make_unique<AlbumWindow>(mode, AlbumWindowServices{state, prompts, shell},
                                               QString(TESSALY_RESOURCE_DIR));
        w->load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    template <typename T>
    T* child(QWidget* w, const char* name) {
        auto* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }

    static QStringList items(QListWidget* list) {
        QStringList out;
        for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
        return out;
    }
};

TEST_F(AlbumWindowGui, TheSelectionWindowShowsOnlyTheListAndItsTwoButtons) {
    auto w = make(AlbumWindowMode::Select);
    EXPECT_EQ(w->windowTitle(), "Select Pictures Album");
    EXPECT_EQ(w->size(), QSize(399, 324));
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect screen = w->screen()->availableGeometry();
    EXPECT_LE((w->geometry().center() - screen.center()).manhattanLength(), 2);

    auto* list = child<QListWidget>(w.get(), "lstCategory");
    EXPECT_EQ(list->geometry(), QRect(16, 32, 273, 272));
    EXPECT_EQ(list->font().family(), "Arial");
    EXPECT_EQ(list->font().pointSize(), 12);
    EXPECT_EQ(items(list), (QStringList{"Cats", "Family", "Garden", "Holidays"}));
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdOK")->text(), "Select Picture");
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdOK")->geometry(), QRect(296, 32, 89, 25));
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdCancel")->geometry(), QRect(296, 64, 89, 25));
    EXPECT_TRUE(child<QPushButton>(w.get(), "cmdCancel")->isVisible());
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdCategory")->text(), "New Category");
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdDeleteCategory")->text(), "DEL Category");
    for (const char* hidden : {"cmdCategory", "cmdDeleteCategory", "lblFileName", "chkExpireDate", "dtpExpiryDate",
                               "optPage", "optYouTube", "optPictures", "optContent"})
        EXPECT_FALSE(child<QWidget>(w.get(), hidden)->isVisible()) << hidden;
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optPictures")->isChecked());
    EXPECT_EQ(w->contextMenu()->title(), "File");
    EXPECT_EQ(w->contextMenu()->actions().value(0)->text(), "Delete");

    test::pumpFor(300);
    w->grab().save(test::screenshotPath("album-select-window"));

    // A click on an entry and on OK leaves the choice and closes the window.
    const QRect family = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, family.center());
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdOK"), Qt::LeftButton);
    EXPECT_EQ(state.SelectedAlbumName, "Family");
    EXPECT_EQ(state.SelectedAlbumId, 2);
    EXPECT_FALSE(w->isVisible());
}

TEST_F(AlbumWindowGui, TheAddWindowShowsTheFilingControls) {
    auto w = make(AlbumWindowMode::Add);
    EXPECT_EQ(w->windowTitle(), "Add Image to Album");
    auto* list = child<QListWidget>(w.get(), "lstCategory");
    EXPECT_EQ(list->geometry(), QRect(16, 32, 273, 146));
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdOK")->text(), "Add Picture");
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdCategory")->text(), "New Album");
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdCategory")->geometry(), QRect(296, 96, 89, 25));
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdDeleteCategory")->text(), "DEL Album");
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdDeleteCategory")->geometry(), QRect(296, 128, 89, 25));
    auto* label = child<QLabel>(w.get(), "lblFileName");
    EXPECT_EQ(label->text(), "host/gallery/page.html");
    EXPECT_EQ(label->pos(), QPoint(16, 208));
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label->isVisible());
    auto* check = child<QCheckBox>(w.get(), "chkExpireDate");
    auto* picker = child<QDateTimeEdit>(w.get(), "dtpExpiryDate");
    EXPECT_EQ(picker->geometry(), QRect(24, 288, 137, 25));
    EXPECT_EQ(picker->displayFormat(), "dd-MMM-yyyy");
    EXPECT_TRUE(picker->calendarPopup());
    EXPECT_FALSE(picker->isEnabled());
    EXPECT_FALSE(child<QRadioButton>(w.get(), "optPage")->isEnabled());
    EXPECT_TRUE(child<QRadioButton>(w.get(), "optPictures")->isChecked());

    // Tab order: list, date picker, check box, OK, Cancel, new, delete.
    std::vector<QString> order;
    QWidget* at = list;
    for (int i = 0; i < 7; ++i, at = at->nextInFocusChain()) {
        while (at->parentWidget() != list->parentWidget() || !(at->focusPolicy() & Qt::TabFocus) || !at->isVisible())
            at = at->nextInFocusChain();
        order.push_back(at->objectName());
    }
    EXPECT_EQ(order, (std::vector<QString>{"lstCategory", "dtpExpiryDate", "chkExpireDate", "cmdOK", "cmdCancel",
                                           "cmdCategory", "cmdDeleteCategory"}));

    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(picker->isEnabled());
    EXPECT_EQ(picker->date(), QDate::currentDate().addDays(7));

    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(shell.opened, (std::vector<std::string>{"http://host/gallery/page.html"}));

    test::pumpFor(300);
    w->grab().save(test::screenshotPath("album-add-window"));

    // New album through the input box, then filed with an expiry date.
    prompts.inputs = {"Birds"};
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdCategory"), Qt::LeftButton);
    EXPECT_EQ(items(list).last(), "Birds");
    EXPECT_EQ(list->currentRow(), 4);
    QTest::mouseClick(child<QPushButton>(w.get(), "cmdOK"), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    const auto rows = raw().rows("SELECT Category_ID, Url_Description, Page_Type, substr(Expiry_Date, 1, 10) FROM FvPages");
    EXPECT_EQ(rows, (std::vector<std::string>{"6|host/gallery/page.html|I|" +
                                              QDate::currentDate().addDays(7).toString("yyyy-MM-dd").toStdString()}));
}

TEST_F(AlbumWindowGui, TheListsContextMenuDeletesTheSelectedAlbum) {
    auto w = make(AlbumWindowMode::Select);
    auto* list = child<QListWidget>(w.get(), "lstCategory");
    bool shown = false;
    QTimer::singleShot(300, [&] {
        shown = w->contextMenu()->isVisible();
        w->contextMenu()->grab().save(test::screenshotPath("album-context-menu"));
        w->contextMenu()->actions().value(0)->trigger();
        w->contextMenu()->close();
    });
    const QPoint at = list->visualItemRect(list->item(0)).center();
    QContextMenuEvent press(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &press);
    test::pumpUntil([&] { return items(list).size() == 3; }, 3000);
    EXPECT_TRUE(shown);
    EXPECT_EQ(items(list), (QStringList{"Family", "Garden", "Holidays"}));
    EXPECT_EQ(raw().rows("SELECT COUNT(*) FROM FvCategory WHERE Description = 'Cats'").at(0), "0");
}

TEST_F(AlbumWindowGui, TheLauncherShowsTheSelectionWindowModally) {
    QtAlbumWindowLauncher launcher(AlbumWindowServices{state, prompts, shell}, QString(TESSALY_RESOURCE_DIR));
    state.SelectedAlbumId = 9;
    QTimer::singleShot(300, [] {
        auto* dialog = dynamic_cast<AlbumWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    launcher.showSelectWindowModal();
    EXPECT_EQ(state.SelectedAlbumId, 0);
    EXPECT_EQ(state.SelectedAlbumName, "");
}

// From the preview window's File menu to a filed row.
TEST_F(AlbumWindowGui, AddPageToAlbumFromThePreviewWindowFilesThePage) {
    MemoryBrowserHost host;
    test::RecordingApp app;
    test::InstantPump pump;
    QtAlbumWindowLauncher launcher(AlbumWindowServices{state, prompts, shell}, QString(TESSALY_RESOURCE_DIR));
    state.AppPath = TESSALY_RESOURCE_DIR;
    PreviewServices services{state, host, prompts, app, pump, shell};
    services.albumWindows = &launcher;
    PreviewWindow preview(services);
    launcher.setOwner(&preview);
    preview.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    QAction* add = nullptr;
    for (QAction* a : preview.findChildren<QAction*>())
        if (a->text() == "&Add Page to Album...") add = a;
    ASSERT_NE(add, nullptr);
    QString title;
    bool transient = false;
    QTimer::singleShot(500, [&] {
        auto* dialog = dynamic_cast<AlbumWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        title = dialog->windowTitle();
        transient = dialog->parentWidget() == &preview;
        auto* list = dialog->list();
        list->setCurrentRow(2);  // Garden
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    add->trigger();
    EXPECT_EQ(title, "Add Image to Album");
    EXPECT_TRUE(transient) << "the window belongs to the preview window, so it has no taskbar entry of its own";
    EXPECT_EQ(raw().rows("SELECT Category_ID, ID, Url_Description, Description FROM FvPages"),
              (std::vector<std::string>{"4|1|host/gallery/page.html|http://host/gallery/page.html"}));
    EXPECT_TRUE(prompts.shown.empty());
}

// An album name of 1 MB stored by another program: the list shows it shortened, and choosing it
// builds an album page whose title is shortened too, so that the page and the status line stay
// of a sane size.
TEST_F(AlbumWindowGui, AHugeStoredAlbumNameIsShownShortenedAndCanBeChosen) {
    const std::string huge(1 << 20, 'z');
    ASSERT_EQ(raw().exec("INSERT INTO FvCategory (ID, Description, Status, is_picture) VALUES (50, '" + huge + "', 'E', 1)"), "");
    MemoryBrowserHost host;
    test::RecordingApp app;
    test::InstantPump pump;
    QtAlbumWindowLauncher launcher(AlbumWindowServices{state, prompts, shell}, QString(TESSALY_RESOURCE_DIR));
    state.AppPath = TESSALY_RESOURCE_DIR;
    state.SiteBaseUrl = "http://127.0.0.1:9/Quillet";
    PreviewServices services{state, host, prompts, app, pump, shell};
    services.albumWindows = &launcher;
    PreviewWindow preview(services);
    launcher.setOwner(&preview);
    preview.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    QString shown;
    QTimer::singleShot(500, [&] {
        auto* dialog = dynamic_cast<AlbumWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->list();
        ASSERT_EQ(list->count(), 5);
        shown = list->item(4)->text();  // "zzz…" sorts last
        dialog->grab().save(test::screenshotPath("album-select-window-huge-name"));
        list->setCurrentRow(4);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    preview.logic().runHandler([&] { preview.logic().ShowAlbumPage(); });
    EXPECT_EQ(shown, QString(200, 'z') + QChar(0x2026));
    EXPECT_EQ(state.SelectedAlbumId, 50);
    EXPECT_EQ(state.SelectedAlbumName.size(), huge.size()) << "the album chosen is the album stored";
    EXPECT_LT(state.PageHtml.size(), 20000u);
    EXPECT_NE(state.PageHtml.find("<title>" + std::string(1000, 'z') + "\xE2\x80\xA6</title>"), std::string::npos);
    EXPECT_TRUE(prompts.shown.empty());
}

}  // namespace
}  // namespace tessaly
