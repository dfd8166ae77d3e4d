#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSize>
#include <QString>

#include "LoopbackHttpServer.h"

namespace tessaly::test {

// The twelve-image fixture page of tests/data/gallery, with its pictures drawn on request: each
// "img/NN.png" is a PNG of its own size and colour, so the gallery shows real thumbnails.
inline QSize fixturePictureSize(int n) {
    static const QSize sizes[] = {{640, 480}, {100, 80}, {300, 300}, {50, 200},  {800, 200}, {120, 128},
                                  {119, 127}, {1, 1},    {64, 64},   {400, 600}, {240, 160}};
    return sizes[(n - 1) % 11];
}

inline QByteArray fixturePicture(int n) {
    const QSize size = fixturePictureSize(n);
    QImage image(size, QImage::Format_RGB32);
    const QColor colour = QColor::fromHsv((n * 37) % 360, 160, 230);
    QPainter p(&image);
    QLinearGradient gradient(0, 0, size.width(), size.height());
    gradient.setColorAt(0, colour.lighter(130));
    gradient.setColorAt(1, colour.darker(160));
    p.fillRect(image.rect(), gradient);
    if (size.width() > 40) {
        p.setPen(Qt::white);
        QFont font = p.font();
        font.setPixelSize(std::max(10, size.height() / 4));
        font.setBold(true);
        p.setFont(font);
        p.drawText(image.rect(), Qt::AlignCenter, QString::number(n));
    }
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Serves `page` at "/page.html" (the twelve-image fixture when empty) and the pictures under
// "/img/".
inline void serveGalleryFixture(LoopbackHttpServer& server, QByteArray page = {}) {
    if (page.isEmpty()) {
        QFile file(TESSALY_TEST_DATA "/gallery/twelve-images.html");
        file.open(QIODevice::ReadOnly);
        page = file.readAll();
    }
    server.setHandler([page](const LoopbackHttpServer::Request& r, LoopbackHttpServer::Reply& reply) {
        if (r.path == "/page.html") {
            reply.body = page;
            return true;
        }
        if (r.path.startsWith("/img/") && r.path.endsWith(".png")) {
            reply.contentType = "image/png";
            reply.body = fixturePicture(r.path.mid(5, 2).toInt());
            return true;
        }
        return false;
    });
}

}  // namespace tessaly::test
