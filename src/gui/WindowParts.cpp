/*
 * Three widgets for window layouts. PictureButton adds Enter activation and its own focus ring to
 * a tool button. ButtonRow places its buttons itself: every button gets the same cell, columnsFor
 * picks how many cells fit a width, and arrange sets geometries and the row's minimum height,
 * rerun on resize, font, style and layout requests. ElidedLabel keeps the full text and tail and
 * recomputes what it shows when its width or font changes.
 */
#include "WindowParts.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "desktop/QtText.h"

namespace tessaly {

PictureButton::PictureButton(QWidget* parent) : QToolButton(parent) {
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PictureButton::keyPressEvent(QKeyEvent* event) {
    // Masking the keypad bit lets keypad Enter count while any other modifier declines;
    // auto-repeat is skipped so a held key clicks once.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        animateClick();
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void PictureButton::paintEvent(QPaintEvent* event) {
    QToolButton::paintEvent(event);
    if (!hasFocus()) return;
    QPainter painter(this);
    QPen pen(palette().color(QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Inset by 1.5 so the 2-pixel pen falls wholly inside the button.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5), 3, 3);
}

ButtonRow::ButtonRow(QWidget* parent) : QWidget(parent) {
    m_spacing = 2;
    setSizePolicy(QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum, QSizePolicy::ButtonBox));
}

void ButtonRow::addButton(QAbstractButton* button) {
    button->setParent(this);
    m_buttons.push_back(button);
    updateGeometry();
    arrange();
}

void ButtonRow::setMinimumButtonSize(QSize size) {
    m_minimumButton = size;
    updateGeometry();
    arrange();
}

QSize ButtonRow::cellSize() const {
    QSize cell = m_minimumButton;
    // The cell grows to the largest size hint of any button, so every button can show its caption.
    for (const QAbstractButton* b : m_buttons) cell = cell.expandedTo(b->sizeHint());
    return cell;
}

int ButtonRow::columnsFor(int width) const {
    const int count = static_cast<int>(m_buttons.size());
    if (count == 0) return 1;
    const int cell = cellSize().width();
    // Each column needs a cell plus spacing, and the spacing after the last column is added back.
    // Width 300, cell 90 and spacing 2 give 302 / 92 = 3 columns, then clamped to 1..count.
    const int fit = (width + m_spacing) / std::max(1, cell + m_spacing);
    return std::clamp(fit, 1, count);
}

int ButtonRow::heightForWidth(int width) const {
    const int count = static_cast<int>(m_buttons.size());
    const int columns = columnsFor(width);
    // Rows are rounded up: 7 buttons in 3 columns need 3 rows.
    const int rows = (count + columns - 1) / columns;
    return rows * cellSize().height() + std::max(0, rows - 1) * m_spacing;
}

QSize ButtonRow::sizeHint() const {
    const int count = static_cast<int>(m_buttons.size());
    const QSize cell = cellSize();
    return {count * cell.width() + std::max(0, count - 1) * m_spacing, cell.height()};
}

// The narrowest row holds one button a line; the window asks for a row that holds them in lines
// of four at least, which its least width allows.
QSize ButtonRow::minimumSizeHint() const {
    const int columns = std::clamp(static_cast<int>(m_buttons.size()), 1, 4);
    const int width = columns * cellSize().width() + (columns - 1) * m_spacing;
    return {width, heightForWidth(width)};
}

bool ButtonRow::event(QEvent* event) {
    // A new font or style changes the captions' widths: the cells follow.
    if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange ||
        event->type() == QEvent::StyleChange) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void ButtonRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Buttons fill each line in order, left to right, as wide as the line allows.
void ButtonRow::arrange() {
    const int count = static_cast<int>(m_buttons.size());
    if (count == 0) return;
    const int columns = columnsFor(width());
    const int height = cellSize().height();
    // Spare width is shared out: width 300 over 3 columns with spacing 2 gives buttons of 98. When
    // one column is narrower than a cell, the cell width is kept.
    const int buttonWidth = std::max(cellSize().width(), (width() - (columns - 1) * m_spacing) / columns);
    for (int i = 0; i < count; ++i) {
        const int row = i / columns, column = i % columns;
        m_buttons[static_cast<std::size_t>(i)]->setGeometry(column * (buttonWidth + m_spacing),
                                                            row * (height + m_spacing), buttonWidth, height);
    }
    // The height the lines take: the layout above gives it when it changes. The row is never
    // narrower than its least width, whatever its width before it is first laid out.
    const int needed = heightForWidth(std::max(width(), minimumSizeHint().width()));
    // The height is set only when it changes, so the layout is not asked again for nothing.
    if (minimumHeight() != needed) setMinimumHeight(needed);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text, const QString& tail) {
    m_text = text;
    m_tail = tail;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QLabel::minimumSizeHint().height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
    const QFontMetrics metrics = fontMetrics();
    // A negative contents width counts as no room.
    const int room = std::max(0, contentsRect().width());
    QString shown;
    if (m_tail.isEmpty()) {
        shown = metrics.elidedText(m_text, Qt::ElideRight, room);
    } else {
        const int tailWidth = metrics.horizontalAdvance(m_tail);
        // Example: with 300 pixels of room, a 120-pixel tail passes 120 <= 200, so the text is cut
        // to 180 and the tail added. A 250-pixel tail is cut together with the text instead.
        if (tailWidth <= room * 2 / 3) {
            shown = metrics.elidedText(m_text, Qt::ElideRight, room - tailWidth) + m_tail;
        } else {
            shown = metrics.elidedText(m_text + m_tail, Qt::ElideRight, room);
        }
    }
    // Set only on a change, so a resize that yields the same text does not reset it.
    if (shown != text()) setText(shown);
    const QString whole = fullText();
    setToolTip(shown == whole ? QString() : plainToolTip(whole));
    // The accessible name is always the whole text, even when the shown text is cut.
    setAccessibleName(whole);
}

}  // namespace tessaly
