/*
 * Tests the album export and import entries of the preview window's File menu, and the Qt dialogs
 * behind them. The fixture plugs a scripted AlbumTransferDialogs into PreviewServices. Each menu
 * trigger then gets the album choice, export target or import path the test set beforehand, and
 * the scripted dialogs record which album names were offered. Results are read back from the
 * prompts, the window's status line, the written file and the FvPages table. The second test
 * drives the real QtAlbumTransferDialogs, using single-shot timers that act on the active modal
 * widget while its own event loop runs, and saves screenshots along the way.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "PreviewWindow.h"
#include "QtAlbumTransferDialogs.h"
#include "QtPrompts.h"
#include "browser_host/MemoryBrowserHost.h"
#include "integration/AlbumFixture.h"
#include "support/GuiHelpers.h"

namespace tessaly {
namespace {

// The dialogs of the two menu entries, answered by the test.
class ScriptedTransferDialogs : public AlbumTransferDialogs {
public:
    // Set before a trigger: an empty optional makes chooseAlbums report a cancelled choice, and a
    // vector gives the chosen album ids, which are not row positions.
    std::optional<std::vector<std::int32_t>> albums;  // nothing: cancelled
    // Collects the Description of every row handed to chooseAlbums across all calls, so the test
    // can check which albums were offered and in what order.
    std::vector<std::string> offered;
    std::optional<ExportTarget> exportTarget;
    std::optional<std::string> importPath;
    // The same object is returned by every progress() call, so all transfers in this fixture
    // report into it.
    SilentProgress silent;

    // The offered descriptions are recorded before the scripted answer is returned, so offered
    // fills even when the answer is a cancel.
    std::optional<std::vector<std::int32_t>> chooseAlbums(const std::vector<AlbumRow>& rows) override {
        for (const auto& row : rows) offered.push_back(row.Description);
        return albums;
    }
    std::optional<ExportTarget> exportFile(const std::string&) override { return exportTarget; }
    std::optional<std::string> importFile() override { return importPath; }
    TransferProgress& progress() override { return silent; }
};

class AlbumTransferGui : public test::AlbumDbTest {
protected:
    MemoryBrowserHost host;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    ScriptedTransferDialogs dialogs;
    std::unique_ptr<PreviewWindow> window;

    // Two Page albums, "Holidays" and "Recipes", get one page each. The export below chooses id 2
    // and expects Recipes, so ids follow the insertion order.
    void SetUp() override {
        AlbumDbTest::SetUp();
        state.AppPath = TESSALY_RESOURCE_DIR;
        state.PageAddress = "host/page.html";
        AlbumStore store(state, prompts);
        std::int16_t id = 0;
        for (const char* name : {"Holidays", "Recipes"}) store.InsertCategory(name, AlbumType::Page, id);
        state.PageFileName = "https://host/page.html";
        state.PageAddress = "host/page.html";
        store.InsertPage(1, AlbumType::Page, false, {});
        store.InsertPage(2, AlbumType::Page, false, {});
        PreviewServices services{state, host, prompts, app, pump, shell};
        // Set before PreviewWindow is constructed from the services, so the window's menu entries
        // reach the scripted dialogs.
        services.albumTransfer = &dialogs;
        window = std::make_unique<PreviewWindow>(services);
        window->showAndLoad();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Finds a window action by its object name; EXPECT_NE records a missing one, with its name,
    // without stopping the test.
    QAction* entry(const char* name) {
        auto* action = window->findChild<QAction*>(name);
        EXPECT_NE(action, nullptr) << name;
        return action;
    }
};

TEST_F(AlbumTransferGui, FileMenuExportsTheChosenAlbumsAndImportsThemBack) {
    EXPECT_EQ(entry("mnuExportAlbums")->text(), "&Export Albums\u2026");
    EXPECT_EQ(entry("mnuImportBookmarks")->text(), "&Import Bookmarks\u2026");

    const std::string path = dir.filePath("out.html").toStdString();
    // Only album id 2, "Recipes", is chosen, so the file must name Recipes and hold no trace of
    // Holidays.
    dialogs.albums = std::vector<std::int32_t>{2};
    dialogs.exportTarget = ExportTarget{path, AlbumFileFormat::Bookmarks};
    entry("mnuExportAlbums")->trigger();
    EXPECT_EQ(dialogs.offered, (std::vector<std::string>{"Holidays", "Recipes"}));
    // One page in one album: the single page filed under Recipes in SetUp.
    const std::string summary = "Exported 1 page in 1 album to " + path + ".";
    ASSERT_FALSE(prompts.messages().empty());
    EXPECT_EQ(prompts.messages().back(), summary);
    EXPECT_EQ(prompts.shown.back().title, "Export Albums");
    EXPECT_EQ(window->actionStatusText().toStdString(), summary);
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("<DT><H3>Recipes</H3>"));
    EXPECT_FALSE(text.contains("Holidays"));

    // Cancelled at the file: nothing is written, nothing is said but the status line.
    const std::size_t shownBefore = prompts.shown.size();
    // With no export target the file dialog counts as cancelled: prompts.shown must not grow, and
    // only the status line reports it.
    dialogs.exportTarget.reset();
    entry("mnuExportAlbums")->trigger();
    EXPECT_EQ(prompts.shown.size(), shownBefore);
    EXPECT_EQ(window->actionStatusText(), "Export Albums: nothing was exported.");

    // The exported album comes back into the store: its page is there already.
    dialogs.importPath = path;
    entry("mnuImportBookmarks")->trigger();
    EXPECT_EQ(prompts.messages().back(), "Imported 0 pages into 0 albums; 1 was already there.");
    EXPECT_EQ(prompts.shown.back().title, "Import Bookmarks");

    // A broken file: its fault in a message box, and the albums as they were.
    const auto before = raw().rows("SELECT * FROM FvPages");
    // An HTML page that is neither a bookmark file nor JSON; ends_with is used because the message
    // begins with the file's path.
    dialogs.importPath = std::string(TESSALY_TEST_DATA) + "/pages/three-images.html";
    entry("mnuImportBookmarks")->trigger();
    EXPECT_TRUE(prompts.messages().back().ends_with(
        "is neither a bookmark file (it does not start with <!DOCTYPE NETSCAPE-Bookmark-file-1>) nor Tessaly's album "
        "file (JSON). Nothing was imported."))
        << prompts.messages().back();
    EXPECT_EQ(prompts.shown.back().title, "Varrow");
    EXPECT_EQ(raw().rows("SELECT * FROM FvPages"), before);
}

// The real dialogs: the album list, the progress bar with its Stop button, and the summary.
TEST(AlbumTransferDialogsGui, ShowTheAlbumsTheProgressAndTheSummary) {
    // A shown, exposed owner gives QtPrompts a parent window for its dialogs and the progress bar.
    QWidget owner;
    owner.resize(700, 500);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    QtPrompts prompts;
    prompts.setOwner(&owner);
    QtAlbumTransferDialogs dialogs(prompts);

    // The album list: every album checked; the test unchecks one and presses OK.
    QTimer::singleShot(300, [] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto* list = dialog->findChild<QListWidget*>("albumsToExport");
        ASSERT_NE(list, nullptr);
        list->item(1)->setCheckState(Qt::Unchecked);
        dialog->grab().save(test::screenshotPath("album-export-choice"));
        dialog->accept();
    });
    // The descriptions include markup characters and non-Latin text; the second member of each row
    // is the id that chooseAlbums returns.
    const auto chosen = dialogs.chooseAlbums({{"Holidays <b>", 3}, {"Recipes", 9}, {"\u05E9\u05DC\u05D5\u05DD", 12}});
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(*chosen, (std::vector<std::int32_t>{3, 12}));

    // The progress bar shows once the work has taken half a second, and Stop stops it.
    TransferProgress& progress = dialogs.progress();
    // The total is 1000. advance returns true while the transfer may go on, and false once Stop
    // has been pressed.
    progress.start("Importing albums", 1000);
    // Waits past the half-second delay before the progress dialog may appear.
    test::pumpFor(600);
    EXPECT_TRUE(progress.advance(420));
    auto* bar = owner.findChild<QProgressDialog*>("albumTransferProgress");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(test::pumpUntil([bar] { return bar->isVisible(); }));
    test::pumpFor(200);
    bar->grab().save(test::screenshotPath("album-import-progress"));
    // findChild returns the dialog's first QPushButton, here its Stop button.
    QTest::mouseClick(bar->findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_FALSE(progress.advance(500));
    progress.finish();
    // After finish, no progress dialog of that name is found under the owner any more.
    EXPECT_EQ(owner.findChild<QProgressDialog*>("albumTransferProgress"), nullptr);

    // The summary at the end.
    QTimer::singleShot(300, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        box->grab().save(test::screenshotPath("album-import-summary"));
        box->accept();
    });
    prompts.messageBox("Imported 1,204 pages into 37 albums; 12 were already there; 3 entries without an address were "
                       "skipped.",
                       kImportTitle, MsgIcon::Information, MsgButtons::Ok);

    // The save dialog's file type picks the format; a typed ending wins.
    EXPECT_EQ(QtAlbumTransferDialogs::exportTarget("/t/a", QtAlbumTransferDialogs::jsonFilter()).path, "/t/a.json");
    EXPECT_EQ(QtAlbumTransferDialogs::exportTarget("/t/a", QtAlbumTransferDialogs::jsonFilter()).format,
              AlbumFileFormat::Json);
    EXPECT_EQ(QtAlbumTransferDialogs::exportTarget("/t/a", QtAlbumTransferDialogs::bookmarkFilter()).path, "/t/a.html");
    EXPECT_EQ(QtAlbumTransferDialogs::exportTarget("/t/a.JSON", QtAlbumTransferDialogs::bookmarkFilter()).format,
              AlbumFileFormat::Json);
    EXPECT_EQ(QtAlbumTransferDialogs::exportTarget("/t/a.htm", QtAlbumTransferDialogs::jsonFilter()).format,
              AlbumFileFormat::Bookmarks);
}

}  // namespace
}  // namespace tessaly
