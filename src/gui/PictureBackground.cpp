#include "PictureBackground.h"

#include <QPainter>

namespace tessaly {

PictureBackground::PictureBackground(QColor colour, const QString& picturePath, QWidget* parent)
    : QWidget(parent), m_colour(colour), m_picture(picturePath) {}

void PictureBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), m_colour);
    if (!m_picture.isNull()) painter.drawPixmap(0, 0, m_picture);
}

}  // namespace tessaly
