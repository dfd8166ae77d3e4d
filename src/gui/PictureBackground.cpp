#include "PictureBackground.h"

#include <QImageReader>
#include <QPainter>

namespace tessaly {

PictureBackground::PictureBackground(QColor colour, const QString& picturePath, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_picturePath(picturePath) {}

// A widget closed before its first paint still waits for its read: the thread uses no part of it.
PictureBackground::~PictureBackground() = default;

void PictureBackground::startReading() {
    if (m_readingStarted) return;
    m_readingStarted = true;
    m_reading = std::async(std::launch::async, [path = m_picturePath] { return QImageReader(path).read(); });
}

const QPixmap& PictureBackground::picture() {
    startReading();
    // Made into a pixmap as QPixmap's own loading makes it, on the thread that paints.
    if (m_reading.valid()) m_picture = QPixmap::fromImage(m_reading.get());
    return m_picture;
}

void PictureBackground::showEvent(QShowEvent* event) {
    startReading();
    QWidget::showEvent(event);
}

void PictureBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
    if (const QPixmap& shown = picture(); !shown.isNull()) painter.drawPixmap(0, 0, shown);
}

}  // namespace tessaly
