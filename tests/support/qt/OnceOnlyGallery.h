#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QMenu>

#include "LoopbackHttpServer.h"
#include "PreviewWindow.h"
#include "support/GuiHelpers.h"
#include "webengine/PageScript.h"

// A page of fifty pictures whose server answers each picture once and refuses it after (403),
// one of them only with a cookie the page set in the browser that shows it. Its gallery in the
// preview window shows every picture only when the pictures come from that browser.

namespace tessaly::test {

class OnceOnlyGallery {
public:
    static constexpr int kPictures = 50;
    static constexpr int kCookiePicture = 17;

    OnceOnlyGallery() {
        page = "<title>loading</title><body onload=\"document.title = 'Once only'\">";
        for (int i = 0; i < kPictures; ++i) {
            pictures.append(png(size(i)));
            page += "<img src=\"/img/" + QByteArray::number(i) + ".png\">\n";
        }
        server.setHandler([this](const LoopbackHttpServer::Request& r, LoopbackHttpServer::Reply& reply) {
            if (r.path == "/page.html") {
                reply.body = page;
                reply.headers.insert("Set-Cookie", "pass=yes; Path=/; SameSite=Lax");
                return true;
            }
            if (!r.path.startsWith("/img/")) return false;
            const int n = r.path.mid(5).split('.').first().toInt();
            const bool allowed = n != kCookiePicture || r.headers.value("cookie").contains("pass=yes");
            if (n < 0 || n >= kPictures || served.contains(n) || !allowed) {
                reply.status = 403;
                reply.contentType = "text/plain";
                reply.body = "refused";
                return true;
            }
            served.insert(n);
            reply.contentType = "image/png";
            reply.body = pictures[n];
            reply.headers.insert("Cache-Control", "max-age=3600");
            return true;
        });
    }

    QString address() const { return server.origin() + "/page.html"; }
    bool loaded() const { return served.size() == kPictures; }
    // Each picture's width and height: no two alike.
    static QSize size(int n) { return QSize(40 + n, 30 + (n * 7) % 23); }

    // The requests for pictures the server saw, by path, when some path was asked for more than
    // once; empty when each was asked for once.
    QString repeatedRequests() const {
        QMap<QByteArray, int> count;
        for (const auto& r : server.requestsTo("/img/")) ++count[r.path];
        QString out;
        for (auto it = count.begin(); it != count.end(); ++it)
            if (it.value() > 1) out += QString::fromUtf8(it.key()) + " x" + QString::number(it.value()) + " ";
        return out;
    }

    // Shows the gallery of the window's page (Pages, Image Gallery of This Page) and checks that
    // every picture of it shows in the preview, at its own size.
    void showAndCheck(PreviewWindow& window) {
        QAction* gallery = window.pagesMenu()->actions().at(0);
        ASSERT_EQ(gallery->text(), "Image &Gallery of This Page");
        gallery->trigger();
        const QString read = "JSON.stringify(Array.from(document.images).filter(i => i.src.startsWith('" +
                             server.origin() + "/img/')).map(i => [i.src, i.complete, i.naturalWidth, i.naturalHeight]))";
        QJsonArray rows;
        const bool done = pumpUntil(
            [&] {
                try {
                    rows = QJsonDocument::fromJson(runPageScript(window.previewView()->page(), read).toString().toUtf8())
                               .array();
                } catch (const std::exception&) {
                    return false;  // the page is busy: asked again
                }
                if (rows.size() != kPictures) return false;
                for (const auto& row : rows)
                    if (!row.toArray().at(1).toBool()) return false;
                return true;
            },
            60000);
        ASSERT_TRUE(done) << "the gallery's pictures did not all load: " << rows.size();
        for (const auto& value : rows) {
            const QJsonArray row = value.toArray();
            const int n = row.at(0).toString().section('/', -1).section('.', 0, 0).toInt();
            EXPECT_EQ(QSize(row.at(2).toInt(), row.at(3).toInt()), size(n)) << row.at(0).toString().toStdString();
        }
        EXPECT_EQ(repeatedRequests(), QString()) << "a picture came from the network a second time";
    }

    LoopbackHttpServer server;
    QByteArray page;
    QList<QByteArray> pictures;
    QSet<int> served;

private:
    static QByteArray png(QSize size) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(size.width() * 7 % 360, 160, 210));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

}  // namespace tessaly::test
