/*
 * Runs the save-images dialog end to end against two loopback HTTP servers that answer from
 * per-server path tables, so every served body is known to the test. The fixture's add puts a body
 * under a path and returns the matching ImageEntry. Each test builds a page from such entries,
 * filters and ticks rows through the dialog's model, and starts a save into a temporary folder. It
 * then pumps events until the downloader stops and compares the folder byte for byte with what was
 * served. Cancelling, name clashes with files already there, odd paths, a browser picture source
 * tried before the network, and a thousand-row screenshot are covered as well.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <map>

#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "SaveImagesDialog.h"
#include "browser_host/MemoryBrowserHost.h"
#include "shared/Failure.h"
#include "support/GuiHelpers.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

using test::LoopbackHttpServer;

QByteArray pngBytes(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // The temporary QPainter is destroyed at the end of this statement, which ends painting before
    // the image is saved.
    QPainter(&image).drawLine(0, 0, width - 1, height - 1);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The same size and seed always give the same bytes, so these bodies can pose as JPEG, GIF, WebP
// or oversized files and still be compared exactly. Qt::Uninitialized skips zero-filling because
// every byte is overwritten.
QByteArray randomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes) c = static_cast<char>(random.bounded(256));
    return bytes;
}

// What a loopback server serves at one path.
struct Served {
    QByteArray body;
    // Sent as the reply's content type; the PNG default lets most entries give only a body.
    QByteArray type = "image/png";
    int status = 200;
    // Copied into the reply's holdMs; the tests raise it only for the images they describe as sent
    // slowly.
    int holdMs = 0;
};

// A server answering from a table of paths.
void serve(LoopbackHttpServer& server, std::shared_ptr<std::map<QByteArray, Served>> files) {
    // The lambda shares ownership of the table with the fixture, so entries added after SetUp are
    // still found. It returns false for a path not in the table, and true once the reply is filled
    // from the entry.
    server.setHandler([files](const LoopbackHttpServer::Request& request, LoopbackHttpServer::Reply& reply) {
        const auto it = files->find(request.path);
        if (it == files->end()) return false;
        reply.status = it->second.status;
        reply.body = it->second.body;
        reply.contentType = it->second.type;
        reply.holdMs = it->second.holdMs;
        return true;
    });
}

// The files of a folder, hidden ones included, with their bytes.
std::map<QString, QByteArray> folderContents(const QString& folder) {
    std::map<QString, QByteArray> out;
    // Hidden and system files are listed too, so any stray file left in the folder would make a
    // comparison with the expected map fail. A file that cannot be opened is left out.
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        QFile file(QDir(folder).filePath(name));
        if (file.open(QIODevice::ReadOnly)) out[name] = file.readAll();
    }
    return out;
}

class SaveImagesGui : public ::testing::Test {
protected:
    // Two servers give two origins, so the same file name can be served from two different
    // addresses.
    LoopbackHttpServer serverA, serverB;
    std::shared_ptr<std::map<QByteArray, Served>> filesA = std::make_shared<std::map<QByteArray, Served>>();
    std::shared_ptr<std::map<QByteArray, Served>> filesB = std::make_shared<std::map<QByteArray, Served>>();
    QTemporaryDir target;

    // Each handler is installed once; the tables start empty and add fills them later.
    void SetUp() override {
        serve(serverA, filesA);
        serve(serverB, filesB);
    }

    // Picks the table by comparing the server's address with serverA's, so any other server uses
    // filesB. The entry's byte count is read before the body is moved into the table, and its
    // address is origin plus path.
    ImageEntry add(LoopbackHttpServer& server, const QByteArray& path, Served served, int width, int height) {
        auto& files = &server == &serverA ? *filesA : *filesB;
        ImageEntry entry{(server.origin() + QString::fromUtf8(path)).toStdString(),
                         static_cast<std::int64_t>(served.body.size()), width, height};
        files[path] = std::move(served);
        return entry;
    }

    // Pumps events for up to 30 seconds until the downloader stops; a false result lets callers
    // fail with ASSERT.
    static bool finished(SaveImagesDialog& dialog) {
        return test::pumpUntil([&] { return !dialog.downloader().running(); }, 30000);
    }
};

// The page of the test: thirty images on two origins, one of them broken, one data: image, two
// with the same name, one over the lowered size limit and one that the server sends slowly.
TEST_F(SaveImagesGui, FilterSelectAndSaveThroughThePagesMenu) {
    std::vector<ImageEntry> page;
    std::map<QString, QByteArray> expected;  // file name -> bytes
    // These widths straddle the 100-pixel filter set below: p0 to p2 (50, 80, 99) are dropped, and
    // p3 to p7 are expected on disk.
    const int pngWidths[] = {50, 80, 99, 100, 120, 200, 300, 640};
    for (int i = 0; i < 8; ++i) {
        const QByteArray body = pngBytes(pngWidths[i], 60, QColor::fromHsv(i * 40, 200, 220));
        page.push_back(add(serverA, "/img/p" + QByteArray::number(i) + ".png", {body}, pngWidths[i], 60));
        if (pngWidths[i] >= 100) expected["p" + QString::number(i) + ".png"] = body;
    }
    // Two different bodies, both named boat.png, on two origins; they must land as boat.png and
    // boat (2).png, in either order.
    const QByteArray boatA = pngBytes(200, 100, Qt::blue), boatB = pngBytes(200, 100, Qt::darkGreen);
    page.push_back(add(serverA, "/img/boat.png", {boatA}, 200, 100));
    for (int i = 0; i < 5; ++i)
        page.push_back(add(serverA, "/img/j" + QByteArray::number(i) + ".jpg", {randomBytes(3000, i), "image/jpeg"}, 200, 150));
    page.push_back(add(serverA, "/img/g0.gif", {randomBytes(500, 20), "image/gif"}, 300, 200));
    page.push_back(add(serverA, "/img/tiny.gif", {randomBytes(40, 21), "image/gif"}, 1, 1));
    // 300,000 bytes exceeds the 200,000-byte limit set before saving, so this one must fail with a
    // limit message.
    page.push_back(add(serverA, "/img/huge.png", {randomBytes(300'000, 22)}, 400, 300));
    const QByteArray slow = pngBytes(150, 150, Qt::red) + randomBytes(100'000, 23);
    // The fields are body, type, status and holdMs: a 1,500 ms hold, and the file is still
    // expected in full.
    page.push_back(add(serverA, "/img/slow.png", {slow, "image/png", 200, 1500}, 150, 150));
    expected["slow.png"] = slow;
    page.push_back(add(serverB, "/other/boat.png", {boatB}, 200, 100));
    // A 404 with a text body; it is one of the two images counted as not fetched.
    page.push_back(add(serverB, "/other/missing.png", {"gone", "text/plain", 404}, 150, 150));
    // Only q1 (110) and q2 (250) pass the width filter; q0 (30) and q3 (90) do not.
    const int qWidths[] = {30, 110, 250, 90};
    for (int i = 0; i < 4; ++i) {
        const QByteArray body = pngBytes(qWidths[i], 40, QColor::fromHsv(200 + i * 30, 100, 200));
        page.push_back(add(serverB, "/other/q" + QByteArray::number(i) + ".png", {body}, qWidths[i], 40));
        if (qWidths[i] >= 100) expected["q" + QString::number(i) + ".png"] = body;
    }
    page.push_back(add(serverB, "/other/w0.webp", {randomBytes(800, 30), "image/webp"}, 728, 90));
    page.push_back(add(serverB, "/other/w1.webp", {randomBytes(800, 31), "image/webp"}, 120, 600));
    page.push_back(add(serverB, "/other/logo.svg", {"<svg xmlns='http://www.w3.org/2000/svg'/>", "image/svg+xml"}, 200, 200));
    page.push_back(add(serverB, "/other/pic.bmp", {randomBytes(900, 32), "image/bmp"}, 640, 480));
    const QByteArray dataPng = pngBytes(120, 40, Qt::yellow);
    // A data: entry is built directly rather than served; its file is expected as image.png.
    page.push_back({"data:image/png;base64," + dataPng.toBase64().toStdString(), dataPng.size(), 120, 40});
    expected["image.png"] = dataPng;
    // The same address twice: the duplicate filter must hide this row.
    page.push_back(page[5]);  // p5.png a second time
    // 8 p + boat + 5 j + g0 + tiny + huge + slow + other boat + missing + 4 q + 2 webp + svg + bmp
    // + data + repeat = 30.
    ASSERT_EQ(page.size(), 30u);

    // The page is the linked tab of the preview window.
    SharedState state;
    state.AppPath = TESSALY_TEST_DATA "/../../resources/ship";
    MemoryBrowserHost host;
    auto tab = host.addWindow((serverA.origin() + "/page.html").toStdString(), "Harbour photographs");
    // Each entry becomes an img element carrying the address, the byte count as a string, then
    // height before width, in the element's own field order.
    for (const auto& image : page)
        tab->document->elements.push_back(
            {"img", image.address, std::to_string(image.bytes), image.height, image.width});
    state.CurrentBrowser = tab;
    test::ScriptedPrompts prompts;
    test::RecordingApp app;
    test::InstantPump pump;
    test::RecordingShell shell;
    // The window reaches the page through state.CurrentBrowser; the test doubles record prompts
    // and the calls made to the app and shell.
    PreviewWindow window(PreviewServices{state, host, prompts, app, pump, shell});

    // The menu entry is found by its visible text, ampersand mnemonic and ellipsis included.
    QAction* entry = nullptr;
    for (QAction* a : window.pagesMenu()->actions())
        if (a->text() == QString::fromUtf8("Save &Images of This Page\u2026")) entry = a;
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    SaveImagesDialog* dialog = window.saveImagesDialog();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_TRUE(prompts.shown.empty());
    EXPECT_EQ(dialog->model().rowCount(), 30);
    // The default folder is Tessaly/ followed by the tab's title.
    EXPECT_TRUE(dialog->folderEdit()->text().endsWith("/Tessaly/Harbour photographs")) << dialog->folderEdit()->text().toStdString();
    // No row starts ticked, so the count is zero and saving is disabled.
    EXPECT_EQ(dialog->countsText().toStdString(), "30 of 30 shown, 0 selected, 0 bytes");
    EXPECT_FALSE(dialog->saveButton()->isEnabled());

    // PNG at least 100 pixels wide, each address once.
    for (ImageType t : {ImageType::Jpeg, ImageType::Gif, ImageType::WebP, ImageType::Svg, ImageType::Other})
        dialog->typeBox(t)->setChecked(false);
    dialog->minWidthBox()->setValue(100);
    // The 14 rows are p3–p7, boat, huge, slow, the other boat, missing, q1, q2, the data image and
    // the repeated p5.
    EXPECT_EQ(dialog->model().rowCount(), 14);
    // A real mouse click goes through the widget's own click handling rather than setChecked;
    // hiding duplicates drops the repeated p5, leaving 13.
    QTest::mouseClick(dialog->hideDuplicatesBox(), Qt::LeftButton, {}, QPoint(5, dialog->hideDuplicatesBox()->height() / 2));
    ASSERT_TRUE(dialog->hideDuplicatesBox()->isChecked());
    EXPECT_EQ(dialog->model().rowCount(), 13);
    QTest::mouseClick(dialog->selectAllButton(), Qt::LeftButton);
    std::int64_t selectedBytes = 0;
    // selected() yields indices into images(), whose byte counts are summed to build the expected
    // counts text.
    for (std::size_t i : dialog->model().selected()) selectedBytes += dialog->model().images()[i].bytes;
    EXPECT_EQ(dialog->countsText().toStdString(), "13 of 30 shown, 13 selected, " + sizeText(selectedBytes));
    // Unticking one row follows in the counts; ticking it again restores them.
    const QModelIndex first = dialog->model().index(0, ImageListModel::Picture);
    // The check state lives in the Picture column.
    dialog->model().setData(first, Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_TRUE(dialog->countsText().startsWith("13 of 30 shown, 12 selected, "));
    dialog->model().setData(first, Qt::Checked, Qt::CheckStateRole);

    // The 11 saved are the 13 ticked rows minus huge.png (over this limit) and missing.png (404).
    dialog->setMaxBytes(200'000);
    dialog->folderEdit()->setText(target.path() + "/Harbour photographs");
    QTest::mouseClick(dialog->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(dialog->cancelButton()->isEnabled());
    ASSERT_TRUE(finished(*dialog));

    // Exactly the expected files, byte for byte; the two boats under two names.
    auto saved = folderContents(target.path() + "/Harbour photographs");
    ASSERT_TRUE(saved.count("boat.png") && saved.count("boat (2).png"));
    EXPECT_TRUE((saved["boat.png"] == boatA && saved["boat (2).png"] == boatB) ||
                (saved["boat.png"] == boatB && saved["boat (2).png"] == boatA));
    saved.erase("boat.png");
    saved.erase("boat (2).png");
    EXPECT_EQ(saved, expected);

    // The total is both boats plus the nine files in expected, matching the eleven files in the
    // status.
    std::int64_t savedBytes = boatA.size() + boatB.size();
    for (const auto& [name, bytes] : expected) savedBytes += bytes.size();
    EXPECT_EQ(dialog->statusText().toStdString(), "Saved 11 images (" + sizeText(savedBytes) + ") to " +
                                                      (target.path() + "/Harbour photographs").toStdString() +
                                                      "; 2 could not be fetched");
    EXPECT_TRUE(dialog->failuresButton()->isEnabled());
    const QString failures = dialog->failuresText();
    EXPECT_TRUE(failures.contains("/img/huge.png") && failures.contains("limit")) << failures.toStdString();
    EXPECT_TRUE(failures.contains("/other/missing.png") && failures.contains("404")) << failures.toStdString();
    // The two failures take two lines, so there is exactly one newline between them.
    EXPECT_EQ(failures.count('\n'), 1);
    QTest::mouseClick(dialog->failuresButton(), Qt::LeftButton);
    // The failures button must reveal the text widget named "failures".
    EXPECT_TRUE(test::pumpUntil([&] { return dialog->findChild<QPlainTextEdit*>("failures")->isVisible(); }));
    ASSERT_TRUE(dialog->grab().save(test::screenshotPath("save-images-dialog-saved")));
}

TEST_F(SaveImagesGui, CancelLeavesOnlyWholeFiles) {
    std::vector<ImageEntry> page;
    const QByteArray fast1 = pngBytes(100, 100, Qt::cyan), fast2 = pngBytes(120, 100, Qt::magenta);
    page.push_back(add(serverA, "/fast1.png", {fast1}, 100, 100));
    page.push_back(add(serverA, "/fast2.png", {fast2}, 120, 100));
    for (int i = 0; i < 4; ++i)
        page.push_back(add(serverB, "/slow" + QByteArray::number(i) + ".png",
                           {randomBytes(150'000, 40 + i), "image/png", 200, 20000}, 100, 100));

    SaveImagesDialog dialog(page, "Slow page");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.model().checkShown(true);
    dialog.folderEdit()->setText(target.path());
    dialog.save();
    // The fast ones are saved and four slow ones are half received.
    ASSERT_TRUE(test::pumpUntil([&] {
        return dialog.downloader().savedFiles().size() == 2 &&
               dialog.downloader().bytesReceived() >= fast1.size() + fast2.size() + 4 * 75'000;
    }));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    // Cancelling must stop the downloader by the time the click returns.
    EXPECT_FALSE(dialog.downloader().running());
    EXPECT_FALSE(dialog.cancelButton()->isEnabled());
    // Extra pumping gives any late write a chance to show up; the folder must still hold only the
    // two whole files.
    test::pumpFor(300);
    EXPECT_EQ(folderContents(target.path()), (std::map<QString, QByteArray>{{"fast1.png", fast1}, {"fast2.png", fast2}}));
    const std::int64_t bytes = fast1.size() + fast2.size();
    EXPECT_EQ(dialog.statusText().toStdString(),
              "Saved 2 images (" + sizeText(bytes) + ") to " + target.path().toStdString() + "; stopped");
}

TEST_F(SaveImagesGui, NeverOverwritesAFileThatIsThere) {
    const QByteArray body = pngBytes(64, 64, Qt::gray);
    // A file: address and a server path with encoded slashes; the file: one must fail, and the
    // other is expected under the name _.._escape.png.
    std::vector<ImageEntry> page{add(serverA, "/a/photo.png", {body}, 64, 64),
                                 {"file:///etc/hostname", 10, 64, 64},
                                 add(serverB, "/..%2F..%2Fescape.png", {body}, 64, 64)};
    // A file already named photo.png holds "mine"; it must survive, and the download goes to photo
    // (2).png.
    QFile existing(target.filePath("photo.png"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("mine");
    existing.close();
    SaveImagesDialog dialog(page, "P");
    dialog.model().checkShown(true);
    dialog.folderEdit()->setText(target.path());
    dialog.save();
    ASSERT_TRUE(finished(dialog));
    EXPECT_EQ(folderContents(target.path()),
              (std::map<QString, QByteArray>{{"photo.png", "mine"}, {"photo (2).png", body}, {"_.._escape.png", body}}));
    EXPECT_TRUE(dialog.failuresText().contains("file:///etc/hostname"));
    EXPECT_TRUE(dialog.statusText().endsWith("; 1 could not be fetched"));
}

// The linked browser gives what it can; the network fetches the rest, and a browser that fails
// leaves everything to the network.
TEST_F(SaveImagesGui, PicturesComeFromTheBrowserFirst) {
    const QByteArray fromServer = pngBytes(100, 100, Qt::cyan), fromBrowser = pngBytes(100, 100, Qt::magenta);
    const QByteArray other = pngBytes(120, 100, Qt::green);
    std::vector<ImageEntry> page{add(serverA, "/given.png", {fromServer}, 100, 100),
                                 add(serverA, "/network.png", {other}, 120, 100),
                                 add(serverB, "/large.png", {other}, 120, 100)};
    const QByteArray dataPng = pngBytes(10, 10, Qt::red);
    page.push_back({"data:image/png;base64," + dataPng.toBase64().toStdString(), dataPng.size(), 10, 10});
    // The second given.png is expected to be written from the same browser bytes without asking
    // again.
    page.push_back(page[0]);  // given.png a second time: the browser's bytes serve both

    struct Case {
        const char* name;
        bool browserFails;
        std::map<QString, QByteArray> files;
        const char* ending;
    };
    // When the browser answers, large.png is reported TooLarge and must not fall back to the
    // network. When it throws, every file, large.png included, comes from the servers.
    const Case cases[] = {
        {"browser answers",
         false,
         {{"given.png", fromBrowser}, {"given (2).png", fromBrowser}, {"network.png", other}, {"image.png", dataPng}},
         "; 1 could not be fetched"},
        {"browser fails",
         true,
         {{"given.png", fromServer},
          {"given (2).png", fromServer},
          {"network.png", other},
          {"large.png", other},
          {"image.png", dataPng}},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        std::vector<std::vector<std::string>> asked;
        SaveImagesDialog dialog(page, "P");
        // The final argument 2 matches the expected batches of at most two addresses. The distinct
        // non-data addresses are given, network and large, so the batches are {given, network} and
        // {large}.
        dialog.downloader().setPictureSource(
            [&](const std::vector<std::string>& addresses, std::int64_t maxBytes) {
                asked.push_back(addresses);
                EXPECT_EQ(maxBytes, dialog.downloader().maxBytes());
                // A thrown Failure must stop all further calls to the source, so only one batch is
                // recorded.
                if (c.browserFails) throw Failure("The browser tab was closed.");
                // Addresses the browser does not provide keep a default PictureFile, and the test
                // expects those to be fetched over the network.
                std::vector<PictureFile> files(addresses.size());
                for (std::size_t i = 0; i < addresses.size(); ++i) {
                    if (addresses[i].ends_with("/given.png"))
                        files[i] = {PictureFile::State::Available, "image/png", fromBrowser.toStdString()};
                    if (addresses[i].ends_with("/large.png")) files[i].state = PictureFile::State::TooLarge;
                }
                return files;
            },
            2);
        dialog.model().checkShown(true);
        dialog.folderEdit()->setText(folder.path());
        dialog.save();
        ASSERT_TRUE(finished(dialog));
        EXPECT_EQ(folderContents(folder.path()), c.files);
        EXPECT_TRUE(dialog.statusText().endsWith(c.ending)) << dialog.statusText().toStdString();
        // Two at a time, data: never; after a failure the browser is not asked again.
        const std::size_t batches = c.browserFails ? 1 : 2;
        ASSERT_EQ(asked.size(), batches);
        EXPECT_EQ(asked[0].size(), 2u);
        if (!c.browserFails) {
            EXPECT_TRUE(dialog.failuresText().contains("/large.png") && dialog.failuresText().contains("limit"));
            EXPECT_EQ(asked[1], std::vector<std::string>{page[2].address});
        }
    }
}

TEST_F(SaveImagesGui, ScreenshotWithAThousandImages) {
    std::vector<ImageEntry> page;
    for (int i = 0; i < 1000; ++i) {
        const int w = 40 + (i * 37) % 900, h = 30 + (i * 53) % 700;
        // Every fifth image is a JPEG; of the rest, every seventh is a GIF; the others are PNGs.
        const char* ext = (i % 5 == 0) ? ".jpg" : (i % 7 == 0 ? ".gif" : ".png");
        const QByteArray path = "/gallery/photo-" + QByteArray::number(i) + ext;
        // Odd rows go to serverA and even rows to serverB. Each body is a small PNG of a quarter
        // the listed size plus 8, used for the thumbnail.
        page.push_back(add(i % 2 ? serverA : serverB, path, {pngBytes(w / 4 + 8, h / 4 + 8, QColor::fromHsv((i * 29) % 360, 160, 230))}, w, h));
        // This overrides the listed byte count only; the served body keeps its own size.
        page.back().bytes = 20'000 + (i * 7919) % 900'000;
    }
    SaveImagesDialog dialog(page, "Harbour photographs");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    dialog.minWidthBox()->setValue(200);
    dialog.typeBox(ImageType::Gif)->setChecked(false);
    dialog.model().checkShown(true);
    // Unticks every third shown row, starting at row 1, so the counts and check marks vary in the
    // screenshot.
    for (int row = 1; row < dialog.model().rowCount(); row += 3)
        dialog.model().setData(dialog.model().index(row, ImageListModel::Picture), Qt::Unchecked, Qt::CheckStateRole);
    // The thumbnails of the rows on screen arrive.
    ASSERT_TRUE(test::pumpUntil([&] {
        for (int row = 0; row < 8; ++row)
            if (dialog.model().data(dialog.model().index(row, 0), Qt::DecorationRole).isNull()) return false;
        return true;
    }));
    test::pumpFor(200);
    // The total is expected with a thousands separator.
    EXPECT_TRUE(dialog.countsText().contains(" of 1,000 shown, ")) << dialog.countsText().toStdString();
    ASSERT_TRUE(dialog.grab().save(test::screenshotPath("save-images-dialog")));
}

}  // namespace
}  // namespace tessaly
