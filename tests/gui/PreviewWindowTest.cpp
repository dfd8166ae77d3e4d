/*
 * Checks the preview window itself: its layout and picture buttons, the one action per tool with
 * its menu entry and shortcut, the translations, the native windows and engine helper processes it
 * starts, how page dialogs are answered, Escape and Close, and the Web Page menu with its
 * filterable list. The fixture takes state, host, prompts and the recording app from
 * test::PreviewParts and shows a window over them in SetUp. Tests then reach widgets by object
 * name. Two helpers watch from outside the window: an event filter that counts native surfaces
 * created for it, and a /proc scan that counts the engine's helper processes below the test
 * process.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QKeyEvent>
#include <QMenuBar>
#include <QAction>
#include <QPlatformSurfaceEvent>
#include <QTest>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <QDir>
#include <QFile>
#include <map>
#include <set>
#include <unistd.h>

#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "Translations.h"
#include "browser_host/MemoryBrowserHost.h"
#include "shared/MakerSite.h"
#include "support/GuiHelpers.h"
#include "support/ScopedEnv.h"
#include "support/TestDoubles.h"
#include "webengine/PageScript.h"

namespace tessaly {
namespace {

// PreviewParts supplies state, host, app and services(), which the tests use directly.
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
    // The designed size where the screen has room; wider where the captions need it.
    EXPECT_EQ(window->centralWidget()->height(), 689);
    EXPECT_GE(window->centralWidget()->width(), 693);
    EXPECT_LT(window->minimumSize().width(), 693);
    EXPECT_LT(window->minimumSize().height(), 600);
    EXPECT_NE(window->maximumSize(), window->minimumSize()) << "the window resizes";

    // Listed in the expected left-to-right order of the row.
    struct {
        const char* name;
        const char* caption;
        const char* tip;
    } buttons[] = {
        {"cmdTutorial", "Tutorial", "You can see its online tutorial here"},
        {"cmdSaveAsPDF", "Save As Pdf", "Save selected Web Page as PDF File."},
        {"cmdSavePage", "Save Page", "Save selected Web Page."},
        {"cmdCheckDomain", "Check Domain", "Open Home Page to selected Web Page."},
        {"cmdIpLocation", "IP Location", "Check your Ip location"},
        {"cmdInternetSpeed", "Internet Speed", "Check your internet download/upload speed"},
        {"cmdClose", "Close", ""},
    };
    const QList<QToolButton*> row = window->buttons();
    ASSERT_EQ(row.size(), 7);
    // Starts at -1, so the first button passes the left-to-right check at x = 0.
    int left = -1;
    for (std::size_t i = 0; i < std::size(buttons); ++i) {
        const auto& b = buttons[i];
        QToolButton* button = window->button(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(row[static_cast<int>(i)], button) << b.name;
        EXPECT_EQ(button->text(), b.caption);
        EXPECT_EQ(button->toolTip(), b.tip);
        EXPECT_FALSE(button->icon().isNull()) << b.name;
        EXPECT_TRUE(button->isVisible());
        EXPECT_GE(button->width(), 97) << b.name;
        const QPoint at = button->mapTo(window.get(), QPoint(0, 0));
        EXPECT_GT(at.x(), left) << "one row, left to right";
        // The view's last row is its top plus height - 1, so each button must start below that
        // row.
        EXPECT_GT(at.y(), window->previewView()->mapTo(window.get(), QPoint(0, 0)).y() +
                              window->previewView()->height() - 1)
            << "below the page";
        left = at.x();
    }
    // The browsers no one sees are pages without a view; the Web Page list is the menu.
    EXPECT_EQ(window->findChildren<QWebEngineView*>().size(), 1);
    EXPECT_EQ(window->findChild<QWidget*>("cmbWebPage"), nullptr);
    EXPECT_EQ(window->hiddenBrowser().page()->objectName(), "wbCreateImagee");
    // Above the page, the client area shows the background picture from its top left corner,
    // pixel for pixel as the picture's file holds it.
    const QImage client = window->centralWidget()->grab().toImage();
    const QImage picture = QPixmap(QStringLiteral(TESSALY_RESOURCE_DIR "/icons/background.png")).toImage();
    ASSERT_GE(picture.width(), client.width());
    int differing = 0;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < client.width(); ++x) differing += client.pixel(x, y) != picture.pixel(x, y);
    EXPECT_EQ(differing, 0) << "pixels of the picture's top rows";

    test::pumpFor(1500);
    window->grab().save(test::screenshotPath("preview-window"));
}

// Each tool is one action: its button and its menu entry trigger it, and the shortcuts a Linux
// desktop expects reach it.
TEST_F(PreviewWindowGui, ButtonsAndMenuEntriesAreOneActionEach) {
    // Every menu below the menu bar, submenus included.
    const QList<QMenu*> menus = window->menuBar()->findChildren<QMenu*>();
    for (QToolButton* b : window->buttons()) {
        QAction* action = window->action(b->objectName());
        ASSERT_NE(action, nullptr) << b->objectName().toStdString();
        EXPECT_EQ(action->iconText(), b->text());
        int inMenus = 0;
        // Counts how often the action appears in each menu; across all menus it must appear
        // exactly once.
        for (QMenu* m : menus) inMenus += m->actions().count(action);
        EXPECT_EQ(inMenus, 1) << b->objectName().toStdString();
    }
    struct {
        const char* name;
        QKeySequence keys;
    } shortcuts[] = {{"cmdTutorial", QKeySequence(Qt::Key_F1)},
                     {"cmdSavePage", QKeySequence(Qt::CTRL | Qt::Key_S)},
                     {"cmdClose", QKeySequence(Qt::CTRL | Qt::Key_Q)}};
    for (const auto& s : shortcuts) EXPECT_EQ(window->action(s.name)->shortcut(), s.keys) << s.name;

    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // F1 goes to the focused widget, or to the window if nothing has focus. The tutorial creates
    // one host window that navigates to productPageAddress().
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_F1);
    ASSERT_EQ(host.created.size(), 1u);
    EXPECT_EQ(host.created[0]->navigations, std::vector<std::string>{productPageAddress()});
    // Ctrl+Q hides the window and ends the app exactly once.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Q,
                    Qt::ControlModifier);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.ended, 1);
}

// A German session gets a German window: menus and picture buttons; the C locale keeps the
// English texts exactly.
TEST(PreviewWindowLanguage, TheMenusAndButtonsSpeakTheSessionsLanguage) {
    struct Case {
        QLocale locale;
        QStringList menus;
        QString checkDomain, close;
    };
    const Case cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), {"&Datei", "&Webseite", "&Seiten", "&Werkzeuge", "&Hilfe"},
         "Domain prüfen", "Schließen"},
        {QLocale::c(), {"&File", "&Web Page", "&Pages", "&Tools", "&Help"}, "Check Domain", "Close"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        // The translations are installed for one iteration, before that iteration's window is
        // made.
        Translations translations(c.locale);
        // New parts for each case, so nothing carries over from the previous locale.
        test::PreviewParts parts;
        parts.state.AppPath = TESSALY_RESOURCE_DIR;
        PreviewWindow window(parts.services());
        QStringList menus;
        // The titles of the top-level menus, in menu bar order.
        for (QAction* entry : window.menuBar()->actions()) menus << entry->text();
        EXPECT_EQ(menus, c.menus);
        EXPECT_EQ(window.findChild<QToolButton*>("cmdCheckDomain")->text(), c.checkDomain);
        EXPECT_EQ(window.findChild<QToolButton*>("cmdClose")->text(), c.close);
    }
}

// Counts the native windows made for the preview window: a window that is replaced by a new
// native window after it is shown is mapped twice and flickers.
class NativeWindowCounter : public QObject {
public:
    int made = 0;
    // Counts SurfaceCreated events only for the object named frmPreviewImagesWindow. Returning
    // false lets every event continue as normal.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PlatformSurface &&
            static_cast<QPlatformSurfaceEvent*>(event)->surfaceEventType() == QPlatformSurfaceEvent::SurfaceCreated &&
            watched->objectName() == "frmPreviewImagesWindow")
            ++made;
        return false;
    }
};

TEST(PreviewWindowStart, TheWindowIsMadeOnceAlsoWhenItsBrowsersStart) {
    test::PreviewParts parts;
    parts.state.AppPath = TESSALY_RESOURCE_DIR;
    parts.state.PageAddress = "host/page.html";
    NativeWindowCounter counter;
    // Installed on the application before the window exists, so the first surface is seen as well.
    // The window is destroyed at the end of the block, before the filter is removed.
    qApp->installEventFilter(&counter);
    {
        PreviewWindow window(parts.services());
        window.showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QWebEnginePage* preview = window.previewView()->page();
        bool loaded = false;
        QObject::connect(preview, &QWebEnginePage::loadFinished, preview, [&loaded] { loaded = true; });
        // After the load, waits 300 ms more, so that a native window recreated late would still be
        // counted.
        test::pumpUntil([&] { return loaded; }, 20000);
        test::pumpFor(300);
    }
    qApp->removeEventFilter(&counter);
    EXPECT_EQ(counter.made, 1);
}

// The engine's helper processes of this test: those it started (its zygotes) and those they
// started (the renderers), as /proc tells them.
struct EngineProcesses {
    // all counts both the zygotes and the renderers; renderers counts only the second level.
    int all = 0, renderers = 0;
};

EngineProcesses engineProcesses() {
    std::map<int, int> parents;
    std::set<int> engine;
    // Every numeric entry of /proc is a process id.
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number) continue;
        QFile stat("/proc/" + entry + "/stat"), commandLine("/proc/" + entry + "/cmdline");
        // Processes that are gone or unreadable are skipped.
        if (!stat.open(QIODevice::ReadOnly) || !commandLine.open(QIODevice::ReadOnly)) continue;
        const QByteArray text = stat.readAll();
        // The command name in parentheses may hold spaces or ')', so parsing starts after the last
        // ')'. The next fields are the state and then the parent id. For example, "12 (a b) S 45
        // ..." gives 45.
        parents[pid] = text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt();
        if (commandLine.readAll().contains("QtWebEngineProcess")) engine.insert(pid);
    }
    EngineProcesses counted;
    for (const int pid : engine) {
        const int parent = parents[pid];
        // Direct children of the test process count as zygotes. Children of those engine processes
        // count as renderers as well.
        if (parent == ::getpid()) {
            ++counted.all;
        } else if (engine.count(parent) && parents[parent] == ::getpid()) {
            ++counted.all;
            ++counted.renderers;
        }
    }
    return counted;
}

// A window that shows a page runs as many of the engine's processes as a bare view showing the
// same page: the address gallery's and the advertisement's browsers start none until they are used.
TEST(PreviewWindowStart, RunsNoMoreEngineProcessesThanABareViewOfTheSamePage) {
    test::LoopbackHttpServer site;
    // Every request gets the same small page titled "advertisement".
    site.setHandler([](const test::LoopbackHttpServer::Request&, test::LoopbackHttpServer::Reply& reply) {
        reply.body = "<title>advertisement</title><p>A page of the site.</p>";
        return true;
    });
    // Points the maker site root at the loopback site for the rest of the test.
    const test::ScopedEnv root(kMakerSiteRootEnv, site.origin().toStdString());
    const QUrl page = WebEngineBrowser::addressToUrl(advertisementPageAddress());
    // Waits up to 20 s for loadFinished, then one more second for helper processes to settle, and
    // counts them.
    auto settled = [](QWebEnginePage* shown) {
        bool loaded = false;
        QObject::connect(shown, &QWebEnginePage::loadFinished, shown, [&loaded] { loaded = true; });
        EXPECT_TRUE(test::pumpUntil([&] { return loaded; }, 20000));
        test::pumpFor(1000);
        return engineProcesses();
    };

    EngineProcesses bare;
    {
        QWebEngineView view;
        view.load(page);
        view.show();
        bare = settled(view.page());
    }
    ASSERT_GE(bare.renderers, 1);
    EXPECT_TRUE(test::pumpUntil([] { return engineProcesses().renderers == 0; }, 20000));

    test::PreviewParts parts;
    parts.state.AppPath = TESSALY_RESOURCE_DIR;
    parts.state.PageAddress = "host/page.html";
    PreviewWindow window(parts.services());
    window.showAndLoad();
    const EngineProcesses ours = settled(window.previewView()->page());
    // The window's preview shows the same advertisement page as the bare view.
    EXPECT_EQ(window.previewView()->page()->url(), page);
    EXPECT_EQ(ours.all, bare.all);
    EXPECT_EQ(ours.renderers, bare.renderers);
    window.grab().save(test::screenshotPath("preview-window-lean-start"));

    // Used, the advertisement's browser is made then, and named as before.
    window.logic().LoadAdvertisement();
    EXPECT_TRUE(test::pumpUntil([&] { return !window.logic().browsers().wbAdvertisement.Busy(); }, 20000));
    EXPECT_EQ(parts.state.AdAddress, "about:blank");
    EXPECT_NE(window.findChild<QWebEnginePage*>("wbAdvertisement"), nullptr);
}

// Pages in the window's embedded browsers open no dialogs: alert, confirm and prompt are answered
// at once (dismissed, false, cancelled) and counted in the status line, so a page that keeps
// calling alert() neither traps the person nor holds a load.
TEST_F(PreviewWindowGui, PageDialogsAreAnsweredUnseenAndCounted) {
    int shown = 0;
    QTimer watchdog;
    // Every 20 ms, any visible QDialog is counted and rejected, so a dialog that did show would
    // fail the count without blocking the test.
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                ++shown;
                dialog->reject();
            }
    });
    watchdog.start(20);
    // 100 alerts plus one confirm and one prompt make 102 dialogs per browser; two browsers give
    // 204. A dismissed confirm gives false and a cancelled prompt gives null, hence "false|null".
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
    // An ordinary key leaves the window open; only Escape closes it.
    QTest::keyClick(tutorial, Qt::Key_A);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(tutorial, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.ended, 1);
}

TEST_F(PreviewWindowGui, EscapeClosesTheWindowWhileThePreviewBrowserHasTheFocus) {
    QWebEngineView* view = window->previewView();
    view->setFocus();
    // Sends the key to the view's focus proxy if it has one, and otherwise to the view.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    test::pumpUntil([&] { return target->hasFocus(); }, 3000);
    QTest::keyClick(target, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.ended, 1);
}

TEST_F(PreviewWindowGui, CloseButtonWithAnEmptyPageAddressLeavesTheProgramRunning) {
    // With an empty page address and KeepAlive at 1, Close hides the window, leaves the app
    // running and resets KeepAlive to 0.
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
    EXPECT_EQ(entries, (QStringList{"a/1.html", "tmp/b c.html"}));
}

// 150 tabs in two browser windows: the menu becomes a filter field over a list that fits the
// screen, in the browser's order; typing narrows it and a pick, by Enter or by a click, links the
// picked tab.
TEST_F(PreviewWindowGui, AWebPageListTallerThanTheScreenScrollsAndFilters) {
    // Keep the host's order of the windows.
    host.browserOrder = true;
    for (int i = 0; i < 150; ++i) {
        // Tabs 0 to 79 belong to browser window 1 and tabs 80 to 149 to window 2.
        const int browserWindow = i < 80 ? 1 : 2;
        // Titles that sort the other way round from the tabs.
        QString title = QString("Photos %1 of window %2").arg(150 - i, 3, 10, QChar('0')).arg(browserWindow);
        // An overlong title, which the list shortens with an ellipsis (checked below).
        if (i == 3) title = QString("A very long title ").repeated(8);
        // A title in a non-Latin script.
        if (i == 4) title = QString::fromUtf8("\u05EA\u05DE\u05D5\u05E0\u05D5\u05EA \u05D4\u05E0\u05DE\u05DC");
        host.addWindow(QString("http://site%1.test/album/page%2.html").arg(browserWindow).arg(i).toStdString(),
                       title.toStdString());
    }
    QMenu* menu = window->webPageMenu();
    const QRect screen = window->screen()->availableGeometry();
    // Moves the window to a fixed spot near the screen's top-left, pops the menu under it and
    // waits until the list exists.
    auto openMenu = [&] {
        window->move(screen.topLeft() + QPoint(20, 20));
        menu->popup(window->mapToGlobal(QPoint(60, 24)));
        EXPECT_TRUE(test::pumpUntil([&] { return menu->isVisible() && window->webPageList(); }, 5000));
        test::pumpFor(200);
        return window->webPageList();
    };

    WebPageList* list = openMenu();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(menu->actions().size(), 1);
    EXPECT_TRUE(screen.contains(menu->geometry())) << "the list fits the screen";
    QList<int> inOrder;
    for (int i = 0; i < 150; ++i) inOrder << i;
    EXPECT_EQ(list->shownEntries(), inOrder) << "the browser's order";
    EXPECT_TRUE(list->list()->item(0)->text().startsWith("Photos 150 of window 1"));
    EXPECT_TRUE(list->list()->item(3)->text().contains(QString::fromUtf8("\u2026")));
    EXPECT_EQ(list->filterField()->accessibleName(), "Type to filter by title or address");
    EXPECT_TRUE(list->filterField()->hasFocus());

    QTest::keyClicks(list->filterField(), "PAGE13");
    // Matching ignores case: "PAGE13" finds page13 and page130 to page139, 11 entries. Adding "7"
    // leaves only 137.
    EXPECT_EQ(list->shownEntries(), (QList<int>{13, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139}));
    QTest::keyClicks(list->filterField(), "7");
    EXPECT_EQ(list->shownEntries(), (QList<int>{137}));
    list->filterField()->clear();
    QTest::keyClicks(list->filterField(), "Window 2");
    // Titles of tabs 80 to 149 contain "window 2", so 70 entries match.
    EXPECT_EQ(list->shownEntries().size(), 70) << "by title";
    list->filterField()->clear();
    QTest::keyClicks(list->filterField(), "page13");
    // Down moves the focus from the filter into the list; the next Down moves to the second shown
    // entry, tab 130, which Return then picks.
    QTest::keyClick(list->filterField(), Qt::Key_Down);
    EXPECT_TRUE(list->list()->hasFocus());
    QTest::keyClick(list->list(), Qt::Key_Down);
    test::pumpFor(200);
    // Covers the menu and the window frame with a 4 px margin, clipped to the screen.
    const QRect area = menu->geometry().united(window->frameGeometry()).adjusted(-4, -4, 4, 4) & screen;
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(test::screenshotPath("preview-web-page-list"));
    QTest::keyClick(list->list(), Qt::Key_Return);
    EXPECT_TRUE(test::pumpUntil([&] { return !menu->isVisible(); }, 5000));
    EXPECT_EQ(state.CurrentBrowser, host.windows[130]);

    list = openMenu();
    ASSERT_NE(list, nullptr);
    QTest::keyClicks(list->filterField(), "page7");
    ASSERT_EQ(list->shownEntries(), (QList<int>{7, 70, 71, 72, 73, 74, 75, 76, 77, 78, 79}));
    // Items keep their original index, so item 75 is tab 75, one of the entries left by the
    // "page7" filter.
    QListWidgetItem* item = list->list()->item(75);
    QTest::mouseClick(list->list()->viewport(), Qt::LeftButton, {}, list->list()->visualItemRect(item).center());
    EXPECT_TRUE(test::pumpUntil([&] { return !menu->isVisible(); }, 5000));
    EXPECT_EQ(state.CurrentBrowser, host.windows[75]);
}

}  // namespace
}  // namespace tessaly
