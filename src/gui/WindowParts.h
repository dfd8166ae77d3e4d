#pragma once

#include <QLabel>
#include <QToolButton>
#include <QWidget>
#include <vector>

namespace tessaly {

// A tool button with its picture above its caption. Enter and keypad Enter press it as Space does,
// and it shows a focus ring of the palette's highlight colour whatever the style draws.
class PictureButton : public QToolButton {
    Q_OBJECT
public:
    explicit PictureButton(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

// A row of equally wide buttons that wraps into more rows when the width does not hold them all.
// A button is never narrower than its caption needs, so no caption is cut.
class ButtonRow : public QWidget {
    Q_OBJECT
public:
    explicit ButtonRow(QWidget* parent = nullptr);

    // Adds a button at the end of the row; the row owns it.
    void addButton(QAbstractButton* button);
    // The least size a button takes: the design's size, or more when its caption needs it.
    void setMinimumButtonSize(QSize size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize cellSize() const;
    int columnsFor(int width) const;
    void arrange();

    std::vector<QAbstractButton*> m_buttons;
    QSize m_minimumButton;
    int m_spacing = 0;
};

// A one-line label that cuts its text at the width it has (with "…"), keeping a tail whole where
// it can; the whole text is its tooltip when it is cut. Shows plain text only.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    // `text` is cut from its end first; `tail` stays whole while it takes up to two thirds of the
    // width.
    void setFullText(const QString& text, const QString& tail = {});
    QString fullText() const { return m_text + m_tail; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString m_text;
    QString m_tail;
};

}  // namespace tessaly
