/*
 * Tests AlbumWindow in its Select and Add modes against a database seeded with four picture albums
 * and one YouTube album. The tests cover layout, captions, which controls exist at all, mouse and
 * keyboard handling, deleting from the context menu, accessibility names, translation, and fitting
 * on small or scaled screens. The make helper builds, loads and shows a window. Results come back
 * through the shared state (SelectedAlbumId and SelectedAlbumName) and through raw() queries of
 * the filed rows. Modal windows and menus run their own event loops, so tests queue their clicks
 * on timers that fire inside those loops. Some tests start from QtAlbumWindowLauncher or the
 * preview window's File menu, following the path from a menu entry to a stored row.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QContextMenuEvent>
#include <QDateTimeEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>
#include <set>

#include "AlbumWindow.h"
#include "PreviewWindow.h"
#include "browser_host/MemoryBrowserHost.h"
#include "QtAlbumWindowLauncher.h"
#include "Translations.h"
#include "desktop/QtText.h"
#include "integration/AlbumFixture.h"
#include "support/GuiHelpers.h"
#include "support/ScopedEnv.h"

namespace tessaly {
namespace {

class AlbumWindowGui : public test::AlbumDbTest {
protected:
    test::RecordingShell shell;

    // Ids follow the insertion order: Holidays 1, Family 2, Cats 3, Garden 4, Clips 5, so an album
    // created later gets id 6. Only the four Pictures albums are listed, sorted by name, so the
    // YouTube album "Clips" never shows.
    void SetUp() override {
        AlbumDbTest::SetUp();
        // The page an Add window files: lblFileName shows PageAddress, and a click on it opens
        // PageUrl through the shell.
        state.PageUrl = "http://host/gallery/page.html";
        state.PageAddress = "host/gallery/page.html";
        AlbumStore store(state, prompts);
        std::int16_t id = 0;
        for (const char* name : {"Holidays", "Family", "Cats", "Garden"}) store.InsertCategory(name, AlbumType::Pictures, id);
        store.InsertCategory("Clips", AlbumType::YouTube, id);
    }

    // Loads the albums, then shows the window and waits until it is exposed, because the geometry
    // and visibility checks need a mapped window.
    std::unique_ptr<AlbumWindow> make(AlbumWindowMode mode) {
        auto w = std::make_unique<AlbumWindow>(mode, AlbumWindowServices{state, prompts, shell},
                                               QString(TESSALY_RESOURCE_DIR));
        w->load();
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        return w;
    }

    // A non-fatal lookup by object name; a failure prints the name.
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
    EXPECT_GE(w->width(), 399);
    EXPECT_GE(w->height(), 324);
    EXPECT_NE(w->minimumSize(), w->maximumSize()) << "the window can be resized";
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowMaximizeButtonHint);
    const QRect screen = w->screen()->availableGeometry();
    // The window must be centred on the available screen area within 2 pixels, which allows for
    // rounding.
    EXPECT_LE((w->geometry().center() - screen.center()).manhattanLength(), 2);

    auto* list = child<QListWidget>(w.get(), "lstCategory");
    EXPECT_EQ(list->font().family(), "Arial");
    EXPECT_EQ(list->font().pointSize(), 12);
    EXPECT_EQ(items(list), (QStringList{"Cats", "Family", "Garden", "Holidays"}));
    // The first album in sorted order is selected from the start.
    EXPECT_EQ(list->currentRow(), 0);
    auto* ok = child<QPushButton>(w.get(), "cmdOK");
    auto* cancel = child<QPushButton>(w.get(), "cmdCancel");
    EXPECT_EQ(ok->text(), "&Select Picture");
    EXPECT_EQ(cancel->text(), "&Cancel");
    EXPECT_TRUE(ok->isDefault());
    // The list on the left, the buttons beside it from the top.
    EXPECT_LT(list->geometry().right(), ok->geometry().left());
    EXPECT_LT(ok->geometry().bottom(), cancel->geometry().top());
    // The selection window has none of the add window's controls, not even hidden ones.
    for (const char* absent : {"cmdCategory", "cmdDeleteCategory", "lblFileName", "chkExpireDate", "dtpExpiryDate",
                               "optPage", "optYouTube", "optPictures", "optContent"})
        EXPECT_EQ(w->findChild<QWidget*>(absent), nullptr) << absent;
    // Every widget that shares the list's parent must be visible, so no control of the Add mode
    // sits hidden in the layout.
    for (QWidget* widget : w->findChildren<QWidget*>()) {
        if (widget->parentWidget() == list->parentWidget()) {
            EXPECT_TRUE(widget->isVisible()) << widget->objectName().toStdString();
        }
    }
    EXPECT_EQ(w->contextMenu()->title(), "File");
    EXPECT_EQ(w->contextMenu()->actions().value(0)->text(), "&Delete");

    test::pumpFor(300);
    w->grab().save(test::screenshotPath("album-select-window"));

    // A click on an entry and on OK leaves the choice and closes the window.
    const QRect family = list->visualItemRect(list->item(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, family.center());
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_EQ(state.SelectedAlbumName, "Family");
    EXPECT_EQ(state.SelectedAlbumId, 2);
    // OK writes the chosen name and id into state and closes the window.
    EXPECT_FALSE(w->isVisible());
}

TEST_F(AlbumWindowGui, TheAddWindowShowsTheFilingControls) {
    auto w = make(AlbumWindowMode::Add);
    EXPECT_EQ(w->windowTitle(), "Add Image to Album");
    auto* list = child<QListWidget>(w.get(), "lstCategory");
    const std::vector<std::pair<const char*, QString>> buttons{
        {"cmdOK", "&Add Picture"}, {"cmdCancel", "&Cancel"}, {"cmdCategory", "&New Album"}, {"cmdDeleteCategory", "&DEL Album"}};
    // Each button's top must lie below the previous button's bottom, which gives one column from
    // the top. Starting at -1 lets the first button pass even at top 0.
    int top = -1;
    for (const auto& [name, caption] : buttons) {
        auto* button = child<QPushButton>(w.get(), name);
        EXPECT_EQ(button->text(), caption);
        EXPECT_GT(button->geometry().top(), top) << name;
        EXPECT_GT(button->geometry().left(), list->geometry().right()) << name;
        top = button->geometry().bottom();
    }
    auto* label = child<QLabel>(w.get(), "lblFileName");
    EXPECT_EQ(label->text(), "host/gallery/page.html");
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_TRUE(label->isVisible());
    EXPECT_GT(label->geometry().top(), list->geometry().bottom());
    auto* check = child<QCheckBox>(w.get(), "chkExpireDate");
    auto* expiryLabel = child<QLabel>(w.get(), "lblExpiryDate");
    EXPECT_EQ(expiryLabel->text(), "Set &Expiry Date");
    EXPECT_EQ(expiryLabel->buddy(), check);
    auto* picker = child<QDateTimeEdit>(w.get(), "dtpExpiryDate");
    EXPECT_GT(picker->geometry().top(), check->geometry().bottom());
    EXPECT_EQ(picker->displayFormat(), "dd-MMM-yyyy");
    EXPECT_TRUE(picker->calendarPopup());
    EXPECT_FALSE(picker->isEnabled());
    for (const char* absent : {"optPage", "optYouTube", "optPictures", "optContent"})
        EXPECT_EQ(w->findChild<QWidget*>(absent), nullptr) << absent;

    // Checking the box enables the date picker and presets it to one week from today.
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
    // Expected row: album 6, the page address, type I, and the date part of an expiry seven days
    // ahead.
    const auto rows = raw().rows("SELECT Category_ID, Url_Description, Page_Type, substr(Expiry_Date, 1, 10) FROM FvPages");
    EXPECT_EQ(rows, (std::vector<std::string>{"6|host/gallery/page.html|I|" +
                                              QDate::currentDate().addDays(7).toString("yyyy-MM-dd").toStdString()}));
}

TEST_F(AlbumWindowGui, TheListsContextMenuDeletesTheSelectedAlbum) {
    auto w = make(AlbumWindowMode::Select);
    auto* list = child<QListWidget>(w.get(), "lstCategory");
    bool shown = false;
    // The check and the Delete trigger are queued on a timer so that they run while the menu is
    // open in its own loop.
    QTimer::singleShot(300, [&] {
        shown = w->contextMenu()->isVisible();
        w->contextMenu()->grab().save(test::screenshotPath("album-context-menu"));
        w->contextMenu()->actions().value(0)->trigger();
        w->contextMenu()->close();
    });
    // The menu is opened on row 0, "Cats"; Delete must remove it both from the list and from
    // FvCategory.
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
    // A stale id of 9 beforehand shows that Cancel clears both the id and the name.
    state.SelectedAlbumId = 9;
    QTimer::singleShot(300, [] {
        auto* dialog = dynamic_cast<AlbumWindow*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdCancel"), Qt::LeftButton);
    });
    // Blocks until the window closes; the timer presses Cancel from inside its loop.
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
    // With the preview as owner, the album window opens as the preview's child, which the timer
    // checks.
    launcher.setOwner(&preview);
    preview.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));

    QAction* add = nullptr;
    // The action is found by its caption, since the search goes by text rather than object name.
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
        // Row 2 of the sorted list is Garden, id 4, which becomes the Category_ID of the filed
        // row.
        list->setCurrentRow(2);  // Garden
        QTest::mouseClick(dialog->findChild<QPushButton*>("cmdOK"), Qt::LeftButton);
    });
    add->trigger();
    EXPECT_EQ(title, "Add Image to Album");
    EXPECT_TRUE(transient) << "the window belongs to the preview window, so it has no taskbar entry of its own";
    EXPECT_EQ(raw().rows("SELECT Category_ID, ID, Url_Description, Description FROM FvPages"),
              (std::vector<std::string>{"4|1|host/gallery/page.html|http://host/gallery/page.html"}));
    // Filing must succeed without any message box.
    EXPECT_TRUE(prompts.shown.empty());
}

// An album name of 1 MB stored by another program: the list shows it shortened, and choosing it
// builds an album page whose title is shortened too, so that the page and the status line stay
// of a sane size.
TEST_F(AlbumWindowGui, AHugeStoredAlbumNameIsShownShortenedAndCanBeChosen) {
    // 1 << 20 gives 1,048,576 bytes of 'z'. The name is written with raw SQL rather than through
    // AlbumStore, and is_picture 1 puts it among the listed albums, as the count of 5 shows.
    const std::string huge(1 << 20, 'z');
    ASSERT_EQ(raw().exec("INSERT INTO FvCategory (ID, Description, Status, is_picture) VALUES (50, '" + huge + "', 'E', 1)"), "");
    MemoryBrowserHost host;
    test::RecordingApp app;
    test::InstantPump pump;
    QtAlbumWindowLauncher launcher(AlbumWindowServices{state, prompts, shell}, QString(TESSALY_RESOURCE_DIR));
    state.AppPath = TESSALY_RESOURCE_DIR;
    // A base URL for the album page that ShowAlbumPage builds.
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
    // ShowAlbumPage opens the selection window, and after the timer presses OK it builds the album
    // page into state.PageHtml.
    preview.logic().runHandler([&] { preview.logic().ShowAlbumPage(); });
    // The list item is cut to 200 characters plus an ellipsis. The page title below keeps 1000
    // characters, and the stored name stays whole.
    EXPECT_EQ(shown, QString(200, 'z') + QChar(0x2026));
    EXPECT_EQ(state.SelectedAlbumId, 50);
    EXPECT_EQ(state.SelectedAlbumName.size(), huge.size()) << "the album chosen is the album stored";
    EXPECT_LT(state.PageHtml.size(), 20000u);
    // The title ends in the same ellipsis character, written in UTF-8.
    EXPECT_NE(state.PageHtml.find("<title>" + std::string(1000, 'z') + "\xE2\x80\xA6</title>"), std::string::npos);
    EXPECT_TRUE(prompts.shown.empty());
}

// Without a mouse: Tab goes through the controls as they stand on screen, the Alt letters reach
// the buttons and the expiry box, Shift+F10 opens the list's menu at the selected album, and
// Enter presses the default button: the page is filed into a new album.
TEST_F(AlbumWindowGui, TheAddWindowFilesAPageIntoANewAlbumFromTheKeyboard) {
    auto w = make(AlbumWindowMode::Add);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* list = child<QListWidget>(w.get(), "lstCategory");
    // Records the focused widget's name before each of eight Tab presses. The eight names must go
    // round the window once and come back to the list.
    list->setFocus();
    std::vector<QString> order;
    for (int i = 0; i < 8; ++i) {
        order.push_back(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // The date field takes the focus only while the expiry box is checked.
    EXPECT_EQ(order, (std::vector<QString>{"lstCategory", "cmdOK", "cmdCancel", "cmdCategory", "cmdDeleteCategory",
                                           "lblFileName", "chkExpireDate", "lstCategory"}));

    list->setFocus();
    // Down moves the selection to row 1, so the menu must open at that entry.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    // Shift+F10, and the Menu key (which the window system hands over as a keyboard context menu).
    const std::vector<std::function<void()>> openMenu{
        [&] { QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier); },
        [&] {
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(0, 0), list->mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(list, &key);
        }};
    for (const auto& open : openMenu) {
        QPoint menuAt;
        // The menu runs its own event loop: it is looked at once it shows (a loaded machine may
        // take a while), then closed with Escape.
        QTimer poll;
        QElapsedTimer waited;
        waited.start();
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // Polls until the menu shows or 10 s have passed. A menu that never showed is recorded
            // as (-1, -1): that is not a null point, so the wait below ends and the position check
            // fails.
            if (!w->contextMenu()->isVisible() && waited.elapsed() < 10000) return;
            poll.stop();
            menuAt = w->contextMenu()->isVisible() ? w->contextMenu()->pos() : QPoint(-1, -1);
            QTest::keyClick(w->contextMenu(), Qt::Key_Escape);
        });
        poll.start(50);
        open();
        test::pumpUntil([&] { return !menuAt.isNull(); }, 15000);
        const QRect entry = list->visualItemRect(list->item(1));
        // A menu opened from the keyboard appears at the bottom-left corner of the selected entry,
        // in global coordinates.
        EXPECT_EQ(menuAt, list->viewport()->mapToGlobal(entry.bottomLeft()));
        EXPECT_EQ(items(list).size(), 4) << "Escape closed the menu without deleting";
        // Waits for the popup to be gone before the next way of opening it is tried.
        ASSERT_TRUE(test::pumpUntil([] { return QApplication::activePopupWidget() == nullptr; }, 3000));
    }
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    prompts.inputs = {"Birds"};
    // Alt+N presses New Album, and the scripted prompt answers "Birds".
    QTest::keyClick(list, Qt::Key_N, Qt::AltModifier);
    // An Alt letter presses its button as a click does, after showing it pressed for a moment.
    test::pumpUntil([&] { return items(list).size() == 5; }, 3000);
    EXPECT_EQ(items(list).last(), "Birds");
    EXPECT_EQ(list->currentRow(), 4);
    // Alt+E is the letter of the check box's buddy label, so it moves the focus to the check box
    // without toggling it; Space then checks it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "chkExpireDate");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_TRUE(child<QCheckBox>(w.get(), "chkExpireDate")->isChecked());
    // Enter from the check box presses the default OK button and files the page into album 6.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(raw().rows("SELECT Category_ID, Url_Description, substr(Expiry_Date, 1, 10) FROM FvPages"),
              (std::vector<std::string>{"6|host/gallery/page.html|" +
                                        QDate::currentDate().addDays(7).toString("yyyy-MM-dd").toStdString()}));
}

// Enter presses the focused button, not only the default one.
TEST_F(AlbumWindowGui, EnterPressesTheFocusedButton) {
    // Return and Enter are each tried on a fresh window. OK would have set the id to 3 (Cats, row
    // 0), so an id of 0 shows that Cancel was pressed.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto w = make(AlbumWindowMode::Select);
        state.SelectedAlbumId = 9;
        auto* cancel = child<QPushButton>(w.get(), "cmdCancel");
        cancel->setFocus();
        QTest::keyClick(cancel, key);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(state.SelectedAlbumId, 0) << "Cancel was pressed";
    }
}

// What a screen reader hears: a name for every control it can reach, and no hidden widget.
TEST_F(AlbumWindowGui, EveryControlHasANameAndNothingHiddenIsInTheAccessibilityTree) {
    for (const AlbumWindowMode mode : {AlbumWindowMode::Select, AlbumWindowMode::Add}) {
        auto w = make(mode);
        // Roles that count as controls; any widget that takes Tab focus counts as well.
        const std::set<QAccessible::Role> interactive{QAccessible::PushButton, QAccessible::CheckBox,
                                                      QAccessible::RadioButton, QAccessible::List,
                                                      QAccessible::SpinBox, QAccessible::EditableText,
                                                      QAccessible::ComboBox, QAccessible::Link};
        int named = 0;
        // Walks the accessibility tree from the window. Each widget node must be visible and not
        // marked invisible, and each control needs a non-empty name and description.
        std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            auto* widget = qobject_cast<QWidget*>(node->object());
            if (widget) {
                EXPECT_TRUE(widget->isVisible()) << widget->metaObject()->className() << " " << widget->objectName().toStdString();
                EXPECT_FALSE(node->state().invisible) << widget->objectName().toStdString();
                const bool focusable = widget->focusPolicy() & Qt::TabFocus;
                if (interactive.count(node->role()) || focusable) {
                    EXPECT_FALSE(node->text(QAccessible::Name).isEmpty())
                        << widget->metaObject()->className() << " " << widget->objectName().toStdString();
                    EXPECT_FALSE(node->text(QAccessible::Description).isEmpty()) << widget->objectName().toStdString();
                    ++named;
                }
            }
            // Stops at the list, so its album entries are not counted as controls.
            if (node->role() == QAccessible::List) return;  // the entries are the albums themselves
            for (int i = 0; i < node->childCount(); ++i)
                if (QAccessibleInterface* c = node->child(i)) walk(c);
        };
        walk(QAccessible::queryAccessibleInterface(w.get()));
        // Select mode has 3 controls: the list and two buttons. Add mode has 8: the list, four
        // buttons, the file label, the check box and the date field.
        EXPECT_EQ(named, mode == AlbumWindowMode::Select ? 3 : 8);
        auto* list = QAccessible::queryAccessibleInterface(child<QListWidget>(w.get(), "lstCategory"));
        EXPECT_EQ(list->text(QAccessible::Name), "Albums");
    }
}

// A German session gets Qt's German dialog buttons and German album windows; the C locale keeps
// the English texts exactly.
TEST_F(AlbumWindowGui, TheWindowsSpeakTheSessionsLanguage) {
    struct Case {
        QLocale locale;
        QString title, ok, cancel, newAlbum, expiry, yes, dialogCancel, message;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "Bild zum Album hinzufügen", "Bild &hinzufügen", "Abbre&chen",
         "&Neues Album", "Ablauf&datum setzen", "&Ja", "Abbrechen", "Bitte wählen Sie zuerst ein Album aus."},
        {QLocale::c(), "Add Image to Album", "&Add Picture", "&Cancel", "&New Album", "Set &Expiry Date", "&Yes",
         "Cancel", "Please first select category."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // Constructed before the window so that its captions come out in that language. qtLoaded
        // and ownLoaded report whether each translation was loaded, which is true here only for
        // German.
        Translations translations(c.locale);
        EXPECT_EQ(translations.qtLoaded(), c.locale.language() == QLocale::German);
        EXPECT_EQ(translations.ownLoaded(), c.locale.language() == QLocale::German);
        auto w = make(AlbumWindowMode::Add);
        EXPECT_EQ(w->windowTitle(), c.title);
        EXPECT_EQ(child<QPushButton>(w.get(), "cmdOK")->text(), c.ok);
        EXPECT_EQ(child<QPushButton>(w.get(), "cmdCancel")->text(), c.cancel);
        EXPECT_EQ(child<QPushButton>(w.get(), "cmdCategory")->text(), c.newAlbum);
        EXPECT_EQ(child<QLabel>(w.get(), "lblExpiryDate")->text(), c.expiry);
        EXPECT_EQ(trMessage(kSelectCategoryFirst), c.message);
        // Qt's own message box and button box show whether Qt's translation is in effect,
        // separately from the album window's texts.
        QMessageBox box(QMessageBox::Information, "", "", QMessageBox::Yes | QMessageBox::No);
        EXPECT_EQ(box.button(QMessageBox::Yes)->text(), c.yes);
        QDialogButtonBox dialogButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(dialogButtons.button(QDialogButtonBox::Cancel)->text(), c.dialogCancel);
        if (c.locale.language() == QLocale::German) {
            test::pumpFor(200);
            w->grab().save(test::screenshotPath("album-add-window-de"));
        }
    }
    // A session under the C locale keeps English even with a language list set (as gettext does).
    for (const char* cLocale : {"C", "C.UTF-8", "POSIX"}) {
        // LC_ALL and LC_MESSAGES are unset and LANG and LANGUAGE are set for this iteration, so
        // only LANG carries the C locale.
        test::ScopedEnv all("LC_ALL", std::nullopt), messages("LC_MESSAGES", std::nullopt);
        test::ScopedEnv lang("LANG", cLocale), language("LANGUAGE", "de:en");
        EXPECT_EQ(Translations::sessionLocale(), QLocale::c()) << cLocale;
    }
    // The English captions are the logic's, with only an Alt letter added.
    auto w = make(AlbumWindowMode::Add);
    // Removing '&' from each shown caption must give exactly the logic's caption.
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdOK")->text().remove('&'), toQString(w->logic().okCaption()));
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdCategory")->text().remove('&'), toQString(w->logic().newCaption()));
    EXPECT_EQ(child<QPushButton>(w.get(), "cmdDeleteCategory")->text().remove('&'),
              toQString(w->logic().deleteCaption()));
}

// Run on a 1024 x 600 screen and at scale 2 on a 1600 x 1000 screen (see tests/CMakeLists.txt),
// with GNOME's 11 pt font: each window lies on the screen with every button and the whole of
// every caption.
class AlbumWindowOnScreen : public AlbumWindowGui {};

TEST_F(AlbumWindowOnScreen, EveryButtonAndCaptionFitsTheScreen) {
    // The application font is set to 11 pt for the checks and put back at the end.
    const QFont before = QApplication::font();
    QFont font = before;
    font.setPointSize(11);
    QApplication::setFont(font);
    for (const AlbumWindowMode mode : {AlbumWindowMode::Select, AlbumWindowMode::Add}) {
        auto w = make(mode);
        test::pumpFor(200);
        const QRect screen = w->screen()->availableGeometry();
        // The screen this run is meant for, in Qt's (scaled) pixels.
        if (const QString meant = qEnvironmentVariable("TESSALY_TEST_SCREEN"); !meant.isEmpty()) {
            EXPECT_EQ(QString("%1x%2").arg(w->screen()->geometry().width()).arg(w->screen()->geometry().height()), meant);
        }
        EXPECT_TRUE(screen.contains(w->frameGeometry())) << "window " << w->frameGeometry().width() << "x"
                                                          << w->frameGeometry().height() << " on a screen of "
                                                          << screen.width() << "x" << screen.height();
        // Each button must lie wholly on the available screen and be at least as large as its size
        // hint, so that no caption is cut.
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            const QRect onScreen(b->mapToGlobal(QPoint(0, 0)), b->size());
            EXPECT_TRUE(screen.contains(onScreen)) << b->objectName().toStdString();
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->objectName().toStdString() << " cuts its caption";
            EXPECT_GE(b->height(), b->sizeHint().height()) << b->objectName().toStdString();
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            if (l->objectName() != "lblFileName") {
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->objectName().toStdString();
            }
        }
        // The name records the mode and the device pixel ratio, for example
        // "album-add-window-scale2" at scale 2.
        const QString name = QString("album-%1-window-scale%2")
                                 .arg(mode == AlbumWindowMode::Select ? "select" : "add")
                                 .arg(w->devicePixelRatio());
        w->grab().save(test::screenshotPath(name));
        // The same window under a dark palette, for a person to look at.
        const QPalette light = QApplication::palette();
        // A copy of the palette with dark colours for six roles. The light palette is restored
        // after the screenshot, so later windows are not affected.
        QPalette dark = light;
        for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(0x35, 0x35, 0x35)},
                                           {QPalette::WindowText, Qt::white}, {QPalette::Base, QColor(0x23, 0x23, 0x23)},
                                           {QPalette::Text, Qt::white}, {QPalette::Button, QColor(0x45, 0x45, 0x45)},
                                           {QPalette::ButtonText, Qt::white}})
            dark.setColor(role, colour);
        QApplication::setPalette(dark);
        auto d = make(mode);
        test::pumpFor(200);
        d->grab().save(test::screenshotPath(name + "-dark"));
        QApplication::setPalette(light);
    }
    QApplication::setFont(before);
}

}  // namespace
}  // namespace tessaly
