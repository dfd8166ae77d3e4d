#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <future>

namespace tessaly {

// A client area painted with a background colour under a background picture drawn at its
// natural size from the top left corner.
//
// The picture is read on a thread of its own from the moment the widget is made, so that the
// window it belongs to is not held up by it: a large picture takes longer to read than the rest
// of the window takes to be built and shown. The first paint takes it over (waiting for the read
// if it has not finished), so the first picture on the screen is already the whole one.
class PictureBackground : public QWidget {
public:
    PictureBackground(QColor colour, const QString& picturePath, QWidget* parent = nullptr);
    ~PictureBackground() override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& picture();

    QColor m_colour;
    std::future<QImage> m_reading;
    QPixmap m_picture;
};

}  // namespace tessaly
