#include "PictureBackground.h"

#include <QImageReader>
#include <QPainter>

namespace tessaly {

PictureBackground::PictureBackground(QColor colour, const QString& picturePath, QWidget* parent)
    : QWidget(parent),
      m_colour(colour),
      m_reading(std::async(std::launch::async, [picturePath] { return QImageReader(picturePath).read(); })) {}

// A widget closed before its first paint still waits for its read: the thread uses no part of it.
PictureBackground::~PictureBackground() = default;

const QPixmap& PictureBackground::picture() {
    // Made into a pixmap as QPixmap's own loading makes it, on the thread that paints.
    if (m_reading.valid()) m_picture = QPixmap::fromImage(m_reading.get());
    return m_picture;
}

void PictureBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
    if (const QPixmap& shown = picture(); !shown.isNull()) painter.drawPixmap(0, 0, shown);
}

}  // namespace tessaly
