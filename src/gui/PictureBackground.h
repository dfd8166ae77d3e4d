#pragma once

#include <QColor>
#include <QPixmap>
#include <QWidget>

namespace tessaly {

// A client area painted with a background colour under a background picture drawn at its
// natural size from the top left corner.
class PictureBackground : public QWidget {
public:
    PictureBackground(QColor colour, const QString& picturePath, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_colour;
    QPixmap m_picture;
};

}  // namespace tessaly
