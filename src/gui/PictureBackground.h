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
// The picture is read on a thread of its own once the widget is shown: a large picture takes
// longer to read than the rest of the window takes to be built, and read while the window is
// built it would hold up the window's other work. So the window is mapped meanwhile, and its first
// paint takes the picture over (waiting for the read if it has not finished): the first picture on
// the screen is already the whole one.
class PictureBackground : public QWidget {
public:
    PictureBackground(QColor colour, const QString& picturePath, QWidget* parent = nullptr);
    ~PictureBackground() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void startReading();
    const QPixmap& picture();

    QColor m_colour;
    QString m_picturePath;
    bool m_readingStarted = false;
    std::future<QImage> m_reading;
    QPixmap m_picture;
};

}  // namespace tessaly
