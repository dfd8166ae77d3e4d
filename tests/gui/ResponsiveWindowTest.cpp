#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "GalleryFixture.h"
#include "HeadlessChromium.h"
#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "QtPrompts.h"
#include "desktop/WaitIndicator.h"
#include "page_generators/SlideShowPage.h"
#include "devtools/DevToolsBrowserHost.h"
#include "devtools/DevToolsLink.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

// The main window with a real headless Chromium as the person's browser: it shows what it waits
// for and lets the person stop it, its status line follows the browser and every action, and its
// Web Page menu and dialogs are where and how a person expects them.

namespace tessaly {
namespace {

using devtools::DevToolsBrowserHost;
using devtools::DevToolsLink;

// Pages of the loopback site: the twelve-image page, a page that shows an alert() once loaded,
// and a page with a non-ASCII path and title.
void serveSite(test::LoopbackHttpServer& server) {
    QFile file(TESSALY_TEST_DATA "/gallery/twelve-images.html");
    file.open(QIODevice::ReadOnly);
    const QByteArray twelve = file.readAll();
    server.setHandler([twelve](const test::LoopbackHttpServer::Request& r, test::LoopbackHttpServer::Reply& reply) {
        if (r.path == "/page.html") {
            reply.body = twelve;
            return true;
        }
        if (r.path == "/alert.html") {
            reply.body = "<title>Alert page</title><img src=\"img/01.png\">"
                         "<script>addEventListener('load', () => setTimeout(() => alert('Hello'), 50));</script>";
            return true;
        }
        if (r.path == "/m%C3%BCnchen.html") {
            reply.body = QString::fromUtf8("<title>Stadtplan München</title><p>Karte</p>").toUtf8();
            return true;
        }
        if (r.path.startsWith("/long/")) {
            reply.body = "<title>A page with a very long address</title><p>long</p>";
            return true;
        }
        if (r.path.startsWith("/img/") && r.path.endsWith(".png")) {
            reply.contentType = "image/png";
            reply.body = test::fixturePicture(r.path.mid(5, 2).toInt());
            return true;
        }
        return false;
    });
}

class ResponsiveWindow : public ::testing::Test {
protected:
    test::LoopbackHttpServer server;
    QTemporaryDir profile;
    std::unique_ptr<test::HeadlessChromium> chromium;
    SharedState state;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    std::unique_ptr<DevToolsBrowserHost> host;
    std::unique_ptr<PreviewWindow> window;

    void SetUp() override {
        serveSite(server);
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageUrl = (server.origin() + "/page.html").toStdString();
        state.PageAddress = "127.0.0.1:" + std::to_string(server.port()) + "/page.html";
    }

    void startBrowser(const QStringList& urls = {}) {
        chromium = std::make_unique<test::HeadlessChromium>(urls, QStringList{}, profile.path());
        ASSERT_TRUE(chromium->started());
    }

    // The window over a host that finds the browser through its profile's port file, so it can
    // be started after the window.
    void openWindow() {
        host = std::make_unique<DevToolsBrowserHost>(
            devtools::parseDevToolsEndpoint(profile.filePath("DevToolsActivePort"), "test"), prompts, shell);
        window = std::make_unique<PreviewWindow>(PreviewServices{state, *host, prompts, app, pump, shell});
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::string address(const QString& path) const { return (server.origin() + path).toStdString(); }

    // Opens `paths` as tabs, one after another, and waits until the browser lists them loaded.
    void openTabs(const QStringList& paths) {
        auto link = DevToolsLink::connect(host->endpoint(), 5000);
        for (const QString& p : paths) {
            link->call({"Target.createTarget", {{"url", server.origin() + p}}, {}}, 5000);
            ASSERT_TRUE(test::pumpUntil(
                [&] {
                    for (const auto& t : link->targets(5000))
                        if (t.url == server.origin() + p && !t.title.isEmpty() && t.title != t.url) return true;
                    return false;
                },
                15000))
                << p.toStdString();
        }
    }

    QStringList openWebPageMenu() {
        QMenu* menu = window->webPageMenu();
        emit menu->aboutToShow();
        QStringList entries;
        for (QAction* a : menu->actions()) entries << a->text();
        return entries;
    }

    QAction* webPageEntry(const QString& listText) {
        for (QAction* a : window->webPageMenu()->actions())
            if (a->data().toString() == listText) return a;
        return nullptr;
    }
};

// Runs `act` from `timer` every 50 ms once one wait has lasted `ms` (the short waits for answers
// that come end long before), until it returns true.
void onceAWaitHasRun(QTimer& timer, qint64 ms, std::function<bool()> act) {
    auto waitingFor = std::make_shared<QElapsedTimer>();
    timer.setInterval(50);
    QObject::connect(&timer, &QTimer::timeout, [&timer, ms, act = std::move(act), waitingFor] {
        if (!WaitIndicator::instance().waiting()) {
            waitingFor->invalidate();
            return;
        }
        if (!waitingFor->isValid()) waitingFor->start();
        if (waitingFor->elapsed() >= ms && act()) timer.stop();
    });
    timer.start();
}

// A tab held by alert() answers nothing for ten seconds. Escape ends the wait (long before those
// ten seconds, with room for a loaded machine), a click made during the wait acts after it, and
// the window answers the next click.
TEST_F(ResponsiveWindow, EscapeStopsAWaitForATabHeldByAnAlertAndNoClickIsLost) {
    startBrowser();
    openWindow();
    openTabs({"/alert.html"});
    test::pumpFor(1000);  // the alert is up
    state.PageAddress = "127.0.0.1:" + std::to_string(server.port()) + "/alert.html";
    window->logic().FindBrowserWindow(state.PageAddress);
    ASSERT_TRUE(state.CurrentBrowser);

    QElapsedTimer sinceEscape;
    bool heldBack = false;
    // The wait has ended once the status line says it stopped; what the action does after that
    // (the link's status is read again) is no longer the wait.
    qint64 stoppedAt = -1;
    QTimer watch;
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (stoppedAt < 0 && window->actionStatusText().startsWith("Stopped")) stoppedAt = sinceEscape.elapsed();
    });
    // Once the wait for the held tab runs (however long a loaded machine takes to get there; the
    // short waits for answers that come end well before 300 ms): a click, then Escape.
    int step = 0;
    QTimer person;
    onceAWaitHasRun(person, 300, [&] {
        if (step++ == 0) {
            QTest::mouseClick(window->button("cmdTutorial"), Qt::LeftButton);
            return false;
        }
        heldBack = WaitIndicator::instance().heldBack() > 0;
        sinceEscape.start();
        watch.start();
        QTest::keyClick(window->previewView(), Qt::Key_Escape);
        return true;
    });
    QElapsedTimer total;
    total.start();
    window->pagesMenu()->actions().at(0)->trigger();  // Image Gallery of This Page
    watch.stop();
    person.stop();
    const qint64 afterEscape = stoppedAt >= 0 ? stoppedAt : sinceEscape.isValid() ? sinceEscape.elapsed() : -1;

    ASSERT_GE(afterEscape, 0) << "the wait ended before Escape, after " << total.elapsed() << " ms";
    EXPECT_GE(stoppedAt, 0) << "Escape stopped the wait, which would last ten seconds";
    EXPECT_TRUE(heldBack) << "the click during the wait was held back";
    EXPECT_TRUE(window->isVisible()) << "Escape stops the wait, it does not close the window";
    EXPECT_TRUE(prompts.shown.empty()) << prompts.messages().front();
    EXPECT_TRUE(window->actionStatusText().startsWith("Stopped waiting for 127.0.0.1:")) << window->actionStatusText().toStdString();
    EXPECT_TRUE(window->actionStatusText().contains("/alert.html")) << window->actionStatusText().toStdString();
    const auto tutorialOpened = [&] { return window->actionStatusText().startsWith("Tutorial opened in a new window of "); };
    EXPECT_FALSE(tutorialOpened()) << "the held-back click acts after the wait, not inside it";

    ASSERT_TRUE(test::pumpUntil(tutorialOpened, 10000)) << "the click made during the wait acts: "
                                                        << window->actionStatusText().toStdString();
    window->setActionStatus("");
    QTest::mouseClick(window->button("cmdTutorial"), Qt::LeftButton);
    EXPECT_TRUE(tutorialOpened()) << "the window answers the next click: " << window->actionStatusText().toStdString();
    EXPECT_TRUE(shell.opened.empty()) << "the Tutorial opens in the linked browser";
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the busy pointer is gone";
}

// A wait that lasts longer than half a second says what it waits for, with the busy pointer;
// Close stops it too (and then closes the window).
TEST_F(ResponsiveWindow, ALongWaitShowsWhatItWaitsForAndCloseStopsIt) {
    startBrowser();
    openWindow();
    openTabs({"/alert.html"});
    test::pumpFor(1000);
    state.PageAddress = "127.0.0.1:" + std::to_string(server.port()) + "/alert.html";
    window->logic().FindBrowserWindow(state.PageAddress);
    ASSERT_TRUE(state.CurrentBrowser);

    QString waitingLine;
    bool busyPointer = false;
    QTemporaryDir out;
    prompts.savePaths.push_back(out.filePath("never.mhtml").toStdString());
    // Once the wait for the held tab has run well past the half second (however long a loaded
    // machine takes to get there): what the window shows, then Close.
    QTimer person;
    onceAWaitHasRun(person, 1500, [&] {
        waitingLine = window->actionStatusText();
        busyPointer = QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
        window->grab().save(test::screenshotPath("preview-waiting"));
        QTest::mouseClick(window->button("cmdClose"), Qt::LeftButton);
        return true;
    });
    QTest::mouseClick(window->button("cmdSavePage"), Qt::LeftButton);
    person.stop();
    const QString afterClose = window->actionStatusText();

    EXPECT_EQ(waitingLine, QString::fromUtf8("Waiting for 127.0.0.1:%1/alert.html… Esc stops").arg(server.port()));
    EXPECT_TRUE(busyPointer);
    EXPECT_TRUE(afterClose.startsWith("Stopped waiting for ")) << "Close stopped the wait (the browser would wait 60 s): "
                                                               << afterClose.toStdString();
    ASSERT_TRUE(test::pumpUntil([&] { return !window->isVisible(); }, 2000)) << "and then closed the window";
    EXPECT_EQ(app.ended, 1);
}

// The status line says which browser Tessaly is linked to and which page it works on, as the
// browser starts, after a pick in the Web Page menu and when the browser is killed.
TEST_F(ResponsiveWindow, TheStatusLineFollowsTheBrowserAndThePage) {
    openWindow();
    EXPECT_TRUE(window->linkStatusText().startsWith("Not linked to a browser")) << window->linkStatusText().toStdString();

    startBrowser({server.origin() + "/page.html"});
    openTabs({QString::fromUtf8("/m%C3%BCnchen.html")});
    openWebPageMenu();
    EXPECT_TRUE(window->linkStatusText().startsWith("Linked to ")) << window->linkStatusText().toStdString();
    EXPECT_TRUE(window->linkStatusText().contains("(no tab of the browser shows it)") ||
                window->linkStatusText().contains("Page: "))
        << window->linkStatusText().toStdString();

    // A pick: the buttons now act on the picked page, and the status line names it.
    const QString picked = QString("127.0.0.1:%1/m%C3%BCnchen.html").arg(server.port());
    QAction* entry = webPageEntry(picked);
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // A tab whose title the browser has not told yet is named by its address; the line is read
    // again whenever the Web Page menu opens.
    EXPECT_TRUE(test::pumpUntil(
        [&] {
            if (window->linkStatusText().contains(QString::fromUtf8("Page: Stadtplan München"))) return true;
            openWebPageMenu();
            return false;
        },
        5000))
        << window->linkStatusText().toStdString();
    EXPECT_EQ(state.PageAddress, picked.toStdString());
    EXPECT_EQ(state.PageUrl, "http://" + picked.toStdString());
    openWebPageMenu();
    EXPECT_TRUE(webPageEntry(picked)->isChecked());

    chromium->kill();
    EXPECT_TRUE(test::pumpUntil([&] { return window->linkStatusText().startsWith("Not linked to a browser"); }, 5000))
        << "the browser's going is seen without any action: " << window->linkStatusText().toStdString();
    window->grab().save(test::screenshotPath("preview-status-not-linked"));
}

// The browser lists its tabs in an order of its own that changes as tabs are used; the menu keeps
// one order (by title), shows each page's title with its readable address, elides long entries and checks
// the page Tessaly works on.
TEST_F(ResponsiveWindow, TheWebPageMenuKeepsItsOrderAndShowsTitlesAndReadableAddresses) {
    startBrowser({server.origin() + "/page.html"});
    openWindow();
    const QString longPath = "/long/" + QString("very-long-segment-").repeated(12) + "end.html";
    openTabs({QString::fromUtf8("/m%C3%BCnchen.html"), longPath});
    window->logic().FindBrowserWindow(state.PageAddress);
    ASSERT_TRUE(state.CurrentBrowser);

    auto link = DevToolsLink::connect(host->endpoint(), 5000);
    std::vector<QString> ids;
    for (const auto& t : link->targets(5000))
        if (t.type == "page") ids.push_back(t.id);
    ASSERT_EQ(ids.size(), 3u);

    QStringList first;
    for (int opening = 0; opening < 3; ++opening) {
        // The person uses another tab between two openings.
        link->call({"Target.activateTarget", {{"targetId", ids[static_cast<std::size_t>(opening)]}}, {}}, 5000);
        test::pumpFor(200);
        const QStringList entries = openWebPageMenu();
        if (opening == 0) first = entries;
        EXPECT_EQ(entries, first) << "opening " << opening;
    }
    ASSERT_EQ(first.size(), 3);
    // This link does not know the browser's order: by title.
    const QString port = QString::number(server.port());
    EXPECT_TRUE(first[0].startsWith("A page with a very long address")) << first[0].toStdString();
    EXPECT_TRUE(first[0].contains(QString::fromUtf8("…"))) << "elided in the middle";
    EXPECT_TRUE(first[0].endsWith("end.html"));
    EXPECT_LE(window->webPageMenu()->fontMetrics().horizontalAdvance(first[0]), 660);
    EXPECT_EQ(first[1], QString::fromUtf8("Harbour photographs — 127.0.0.1:%1/page.html").arg(port)) << first[1].toStdString();
    EXPECT_EQ(first[2], QString::fromUtf8("Stadtplan München — 127.0.0.1:%1/münchen.html").arg(port));
    // The pick still hands the list's own text to the lookup.
    EXPECT_EQ(window->webPageMenu()->actions().at(2)->data().toString(), "127.0.0.1:" + port + "/m%C3%BCnchen.html");
    EXPECT_TRUE(window->webPageMenu()->actions().at(1)->isChecked());
    EXPECT_FALSE(window->webPageMenu()->actions().at(2)->isChecked());

    // A look at the menu open below the status line's window.
    window->move(40, 40);
    test::pumpFor(300);
    window->webPageMenu()->popup(window->mapToGlobal(QPoint(60, 24)));
    test::pumpFor(600);
    const QRect area = window->frameGeometry().united(window->webPageMenu()->geometry()).adjusted(-4, -4, 4, 4);
    QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height())
        .save(test::screenshotPath("preview-web-page-menu"));
    window->webPageMenu()->hide();
}

// Save Page ends with where the file went, and says why when there is no tab to save.
TEST_F(ResponsiveWindow, SavePageSaysWhereItSavedAndWhyItCannotRun) {
    startBrowser({server.origin() + "/page.html"});
    openWindow();
    QTemporaryDir out;
    const std::string path = out.filePath("saved.mhtml").toStdString();

    state.CurrentBrowser = nullptr;
    QTest::mouseClick(window->button("cmdSavePage"), Qt::LeftButton);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].text.find("linked to no tab"), std::string::npos) << prompts.shown[0].text;
    EXPECT_EQ(window->actionStatusText(), "Save Page did not run: Tessaly is linked to no tab.");

    window->logic().FindBrowserWindow(state.PageAddress);
    ASSERT_TRUE(state.CurrentBrowser);
    prompts.savePaths.push_back(path);
    QTest::mouseClick(window->button("cmdSavePage"), Qt::LeftButton);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(path)));
    EXPECT_EQ(window->actionStatusText().toStdString(), "Saved the page to " + path + ".");
    EXPECT_TRUE(window->linkStatusText().contains("Page: ")) << window->linkStatusText().toStdString();

    prompts.savePaths.push_back(std::nullopt);
    QTest::mouseClick(window->button("cmdSavePage"), Qt::LeftButton);
    EXPECT_EQ(window->actionStatusText(), "Save Page: nothing was saved.");
    window->grab().save(test::screenshotPath("preview-saved-status"));
}

// Message boxes and the save dialog appear over the window that asked, wherever it is; the save
// dialog starts in the downloads folder with the page's title as the file name.
TEST(ResponsiveWindowDialogs, DialogsAreCentredOnTheWindowAndSaveStartsInDownloads) {
    // The person's downloads folder, as the desktop's user-dirs file names it.
    QTemporaryDir config, downloads;
    {
        QFile dirs(config.filePath("user-dirs.dirs"));
        ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
        dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.path().toUtf8() + "\"\n");
    }
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    struct Restore {
        QByteArray value;
        ~Restore() {
            if (value.isEmpty())
                qunsetenv("XDG_CONFIG_HOME");
            else
                qputenv("XDG_CONFIG_HOME", value);
        }
    } restore{savedConfig};

    SharedState state;
    state.AppPath = TESSALY_RESOURCE_DIR;
    state.PageAddress = "host/page.html";
    QtPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    MemoryBrowserHost host;
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});
    prompts.setOwner(&window);
    window.showAndLoad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.move(330, 60);
    test::pumpFor(300);

    struct Seen {
        QString kind;
        QString text;
        QPoint centre;
    };
    std::vector<Seen> seen;
    // Answers the next dialog and notes where it stood.
    auto answerNextDialog = [&] {
        QTimer::singleShot(400, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog) return;
            Seen s{dialog->metaObject()->className(), {}, dialog->frameGeometry().center()};
            if (auto* box = qobject_cast<QMessageBox*>(dialog)) s.text = box->text();
            if (auto* files = qobject_cast<QFileDialog*>(dialog)) s.text = files->selectedFiles().value(0);
            seen.push_back(s);
            static_cast<QDialog*>(dialog)->reject();
        });
    };

    answerNextDialog();
    QTest::mouseClick(window.button("cmdSavePage"), Qt::LeftButton);  // no tab: a message
    answerNextDialog();
    static_cast<Prompts&>(prompts).messageBox(kNoSlideShowImages, kPreviewCaption, MsgIcon::Exclamation);
    answerNextDialog();
    const auto saved = prompts.saveFileName("Save Web Page", "Stadtplan München.mhtml", "Web archive (*.mhtml)");
    EXPECT_FALSE(saved.has_value());

    ASSERT_EQ(seen.size(), 3u);
    const QRect frame = window.frameGeometry();
    for (const Seen& s : seen) EXPECT_TRUE(frame.contains(s.centre)) << s.kind.toStdString() << " at " << s.centre.x() << "," << s.centre.y();
    EXPECT_TRUE(seen[1].text.startsWith("No Images are found. ")) << "the message starts as it always did";
    EXPECT_TRUE(seen[1].text.contains("build one first")) << seen[1].text.toStdString();
    EXPECT_EQ(seen[2].text, QDir(downloads.path()).filePath(QString::fromUtf8("Stadtplan München.mhtml")));
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// The save dialog: a name typed without an extension gets the one of the format that is saved,
// a name with one keeps it.
TEST(ResponsiveWindowDialogs, ANameTypedWithoutExtensionGetsTheFormats) {
    QTemporaryDir folder;
    struct Case {
        const char* filter;
        const char* typed;
        const char* saved;
    };
    const Case cases[] = {
        {"Web archive, single file (*.mhtml)", "holiday", "holiday.mhtml"},
        {"Web page, single file (*.html)", "holiday", "holiday.html"},
        {"Web archive, single file (*.mhtml)", "trip.mhtml", "trip.mhtml"},
    };
    QtPrompts prompts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QTimer::singleShot(400, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            if (!name) return dialog->reject();
            name->setText(c.typed);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        const auto path = prompts.saveFileName("Save Web Page", QDir(folder.path()).filePath("Page.mhtml").toStdString(),
                                               c.filter);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(*path, QDir(folder.path()).filePath(c.saved).toStdString());
    }
}

}  // namespace
}  // namespace tessaly
