#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <memory>

#include "LoopbackHttpServer.h"
#include "SaveImagesDialog.h"
#include "gallery/ImageSaveList.h"
#include "support/GuiHelpers.h"

// A page of thirty pictures for saving them through a real browser: two origins, one broken
// picture, one data: picture, two files of the same name, one over the size limit the test sets
// and one the server sends slowly. The server answers each picture once and refuses it after
// (403), so a picture saved with the bytes it sent came from the browser, not from a second
// download.

namespace tessaly::test {

class PicturePage {
public:
    static constexpr qint64 kLimit = 200'000;

    // With `othersReadable`, the second origin lets the page's scripts read its pictures (CORS).
    explicit PicturePage(bool othersReadable = false) : m_othersReadable(othersReadable) {
        serve(a, "page");
        serve(b, "other");
        const int pngWidths[] = {50, 80, 99, 100, 120, 200, 300, 640};
        for (int i = 0; i < 8; ++i) {
            const QByteArray body = png(pngWidths[i], 60, QColor::fromHsv(i * 40, 200, 220));
            add(a, "/img/p" + QByteArray::number(i) + ".png", body, "image/png");
            if (pngWidths[i] >= 100) expected["p" + QString::number(i) + ".png"] = body;
        }
        boatA = png(200, 100, Qt::blue);
        boatB = png(200, 100, Qt::darkGreen);
        add(a, "/img/boat.png", boatA, "image/png");
        for (int i = 0; i < 5; ++i)
            add(a, "/img/j" + QByteArray::number(i) + ".jpg", encoded(200, 150, "JPEG", i), "image/jpeg");
        add(a, "/img/g0.gif", QByteArray::fromBase64("R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7"),
            "image/gif");
        add(a, "/img/tiny.bmp", encoded(1, 1, "BMP", 1), "image/bmp");
        // Over the limit: a real picture with bytes after its end, which browsers ignore.
        add(a, "/img/huge.png", png(400, 300, Qt::gray) + random(300'000, 22), "image/png");
        const QByteArray slow = png(150, 150, Qt::red) + random(100'000, 23);
        add(a, "/img/slow.png", slow, "image/png", 1500);
        expected["slow.png"] = slow;
        add(b, "/other/boat.png", boatB, "image/png");
        add(b, "/other/missing.png", "gone", "text/plain", 0, 404);
        const int qWidths[] = {30, 110, 250, 90};
        for (int i = 0; i < 4; ++i) {
            const QByteArray body = png(qWidths[i], 40, QColor::fromHsv(200 + i * 30, 100, 200));
            add(b, "/other/q" + QByteArray::number(i) + ".png", body, "image/png");
            if (qWidths[i] >= 100) expected["q" + QString::number(i) + ".png"] = body;
        }
        add(b, "/other/w0.webp", random(800, 30), "image/webp");
        add(b, "/other/w1.webp", random(800, 31), "image/webp");
        add(b, "/other/logo.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='200' height='200'/>",
            "image/svg+xml");
        add(b, "/other/pic.bmp", encoded(640, 480, "BMP", 2), "image/bmp");
        dataPng = png(120, 40, Qt::yellow);
        sources.push_back("data:image/png;base64," + dataPng.toBase64());
        expected["image.png"] = dataPng;
        sources.push_back(sources[5]);  // p5.png a second time
        // The title tells that the page has loaded, every picture with it.
        page = "<title>loading</title><body onload=\"document.title = 'Harbour photographs'\">";
        for (const QByteArray& s : sources) page += "<img src=\"" + s + "\">\n";
    }

    QString address() const { return a.origin() + "/page.html"; }
    // Every picture of the page was asked for once (the broken one included).
    bool loaded() const { return served.size() == static_cast<int>(files.size()); }

    // Filters the pictures of `images` (read from the page in the browser) to PNG at least 100
    // pixels wide, each address once, ticks them and saves them with `window` as the source.
    void saveThrough(std::shared_ptr<BrowserWindow> window, std::vector<ImageEntry> images, const QString& screenshot) {
        ASSERT_EQ(images.size(), 30u);
        SaveImagesDialog dialog(std::move(images), "Harbour photographs");
        dialog.usePicturesOf(std::move(window));
        dialog.setMaxBytes(kLimit);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        for (ImageType t : {ImageType::Jpeg, ImageType::Gif, ImageType::WebP, ImageType::Svg, ImageType::Other})
            dialog.typeBox(t)->setChecked(false);
        dialog.minWidthBox()->setValue(100);
        dialog.hideDuplicatesBox()->setChecked(true);
        // Five p, two boats, huge, slow, two q and the data: picture; the broken one has no width.
        EXPECT_EQ(dialog.model().rowCount(), 12);
        // The thumbnails on screen come from the browser too (the server would refuse them).
        EXPECT_TRUE(pumpUntil(
            [&] { return !dialog.model().data(dialog.model().index(0, 0), Qt::DecorationRole).isNull(); }, 20000));
        QTest::mouseClick(dialog.selectAllButton(), Qt::LeftButton);
        const QString folder = target.path() + "/Harbour photographs";
        dialog.folderEdit()->setText(folder);
        QTest::mouseClick(dialog.saveButton(), Qt::LeftButton);
        ASSERT_TRUE(pumpUntil([&] { return !dialog.downloader().running(); }, 60000));

        std::map<QString, QByteArray> saved;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            QFile file(QDir(folder).filePath(name));
            if (file.open(QIODevice::ReadOnly)) saved[name] = file.readAll();
        }
        ASSERT_TRUE(saved.count("boat.png") && saved.count("boat (2).png")) << dialog.statusText().toStdString() << "\n"
                                                                            << dialog.failuresText().toStdString();
        EXPECT_TRUE((saved["boat.png"] == boatA && saved["boat (2).png"] == boatB) ||
                    (saved["boat.png"] == boatB && saved["boat (2).png"] == boatA));
        saved.erase("boat.png");
        saved.erase("boat (2).png");
        EXPECT_EQ(saved, expected);
        EXPECT_EQ(dialog.downloader().fromBrowser(), 10) << "every http picture from the browser";

        std::int64_t bytes = boatA.size() + boatB.size();
        for (const auto& [name, body] : expected) bytes += body.size();
        EXPECT_EQ(dialog.statusText().toStdString(),
                  "Saved 11 images (" + sizeText(bytes) + ") to " + folder.toStdString() + "; 1 could not be fetched");
        EXPECT_TRUE(dialog.failuresText().contains("/img/huge.png") && dialog.failuresText().contains("limit"))
            << dialog.failuresText().toStdString();
        dialog.grab().save(screenshotPath(screenshot));
    }

    LoopbackHttpServer a, b;
    std::map<QString, QByteArray> expected;  // file name -> bytes, the boats aside
    QByteArray boatA, boatB, dataPng;
    QByteArray page;
    QSet<QByteArray> served;  // "origin path" of the pictures answered
    QTemporaryDir target;

private:
    struct File {
        QByteArray body, type;
        int holdMs = 0;
        int status = 200;
    };

    static QByteArray encoded(int width, int height, const char* format, int seed) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(seed * 50 % 360, 180, 200));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, format);
        return bytes;
    }
    static QByteArray png(int width, int height, QColor color) {
        QImage image(width, height, QImage::Format_RGB32);
        image.fill(color);
        QPainter(&image).drawLine(0, 0, width - 1, height - 1);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    static QByteArray random(int size, quint32 seed) {
        QRandomGenerator generator(seed);
        QByteArray bytes(size, Qt::Uninitialized);
        for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
        return bytes;
    }

    void add(LoopbackHttpServer& server, const QByteArray& path, const QByteArray& body, const QByteArray& type,
             int holdMs = 0, int status = 200) {
        files[server.origin().toUtf8() + " " + path] = {body, type, holdMs, status};
        sources.push_back(server.origin().toUtf8() + path);
    }

    void serve(LoopbackHttpServer& server, const char* name) {
        (void)name;
        server.setHandler([this, &server](const LoopbackHttpServer::Request& r, LoopbackHttpServer::Reply& reply) {
            if (&server == &a && r.path == "/page.html") {
                reply.body = page;
                return true;
            }
            const QByteArray key = server.origin().toUtf8() + " " + r.path;
            const auto it = files.find(key);
            if (it == files.end()) return false;
            if (served.contains(key)) {
                reply.status = 403;
                reply.body = "once only";
                reply.contentType = "text/plain";
                return true;
            }
            served.insert(key);
            reply.status = it->second.status;
            reply.body = it->second.body;
            reply.contentType = it->second.type;
            reply.holdMs = it->second.holdMs;
            // As picture servers do: the browser may keep it.
            reply.headers.insert("Cache-Control", "max-age=3600");
            if (m_othersReadable && &server == &b) {
                reply.headers.insert("Access-Control-Allow-Origin", a.origin().toUtf8());
                reply.headers.insert("Access-Control-Allow-Credentials", "true");
            }
            return true;
        });
    }

    bool m_othersReadable = false;
    std::map<QByteArray, File> files;
    std::vector<QByteArray> sources;
};

}  // namespace tessaly::test
