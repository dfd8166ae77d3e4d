/*
 * A list of browser pages with a filter field above it. The constructor builds one list item per
 * entry, storing the entry's index under Qt::UserRole, bolds the current one and fixes the
 * widget's size once. applyFilter then only hides and shows items, so rows and indexes never
 * shift. An event filter on both the field and the list moves focus and keystrokes between them.
 * Every pick, by click, activation or Enter, goes through pickItem, which emits picked with the
 * entry's index.
 */
#include "WebPageList.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace tessaly {

WebPageList::WebPageList(const QList<Entry>& entries, int current, int maxHeight, QWidget* parent)
    : QWidget(parent), m_entries(entries) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->setSpacing(4);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName("webPageFilter");
    m_filter->setPlaceholderText(tr("Type to filter by title or address"));
    m_filter->setAccessibleName(tr("Type to filter by title or address"));
    m_filter->setClearButtonEnabled(true);
    m_list = new QListWidget(this);
    m_list->setObjectName("webPageList");
    m_list->setAccessibleName(tr("Open browser pages"));
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setTextElideMode(Qt::ElideMiddle);
    for (int i = 0; i < m_entries.size(); ++i) {
        auto* item = new QListWidgetItem(m_entries[i].label, m_list);
        // The entry index rides on the item, so picks and filtering map back to m_entries whatever
        // rows are hidden.
        item->setData(Qt::UserRole, i);
        item->setToolTip(m_entries[i].toolTip);
        if (i == current) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            item->setData(Qt::AccessibleDescriptionRole, tr("The page Tessaly works on"));
        }
    }
    // An out-of-range current, such as -1, leaves no row current.
    if (current >= 0 && current < m_list->count()) m_list->setCurrentRow(current);
    layout->addWidget(m_filter);
    layout->addWidget(m_list);

    // As wide as the longest entry allows, as high as the room allows.
    const int rowHeight = std::max(m_list->sizeHintForRow(0), fontMetrics().height());
    int width = 0;
    for (const Entry& e : m_entries) width = std::max(width, m_list->fontMetrics().horizontalAdvance(e.label));
    // Text width plus 48, capped at 720; with the floor of 320 below, the widget is 320 to 720
    // pixels wide.
    width = std::min(width + 48, 720);
    const int chrome = m_filter->sizeHint().height() + layout->spacing() + layout->contentsMargins().top() +
                       layout->contentsMargins().bottom() + 2 * m_list->frameWidth();
    // Example: rows of 20, chrome of 40 and maxHeight 300 give 200 for 10 entries (all shown) and
    // 60 for 2, since the list never drops below three rows. It can exceed maxHeight - chrome when
    // that room holds fewer than three rows.
    const int listHeight = std::max(rowHeight * 3, std::min(rowHeight * static_cast<int>(m_entries.size()), maxHeight - chrome));
    m_list->setFixedHeight(listHeight + 2 * m_list->frameWidth());
    setFixedWidth(std::max(width, 320));

    connect(m_filter, &QLineEdit::textChanged, this, &WebPageList::applyFilter);
    connect(m_list, &QListWidget::itemClicked, this, &WebPageList::pickItem);
    connect(m_list, &QListWidget::itemActivated, this, &WebPageList::pickItem);
    m_filter->installEventFilter(this);
    m_list->installEventFilter(this);
}

QList<int> WebPageList::shownEntries() const {
    QList<int> shown;
    for (int row = 0; row < m_list->count(); ++row)
        if (!m_list->item(row)->isHidden()) shown << m_list->item(row)->data(Qt::UserRole).toInt();
    return shown;
}

void WebPageList::applyFilter(const QString& text) {
    const QString needle = text.trimmed();
    for (int row = 0; row < m_list->count(); ++row) {
        const Entry& e = m_entries[m_list->item(row)->data(Qt::UserRole).toInt()];
        const bool match = needle.isEmpty() || e.title.contains(needle, Qt::CaseInsensitive) ||
                           e.address.contains(needle, Qt::CaseInsensitive);
        m_list->item(row)->setHidden(!match);
    }
    // Typing puts the first match forward, for Enter to pick it.
    QListWidgetItem* currentItem = m_list->currentItem();
    // An empty filter keeps a current row that is still shown. When nothing is shown,
    // firstShownRow gives -1 and no row is current.
    if (!needle.isEmpty() || !currentItem || currentItem->isHidden()) m_list->setCurrentRow(firstShownRow());
    if (m_list->currentItem()) m_list->scrollToItem(m_list->currentItem());
}

int WebPageList::firstShownRow() const {
    for (int row = 0; row < m_list->count(); ++row)
        if (!m_list->item(row)->isHidden()) return row;
    return -1;
}

void WebPageList::pickItem(QListWidgetItem* item) {
    if (!item || item->isHidden()) return;
    emit picked(item->data(Qt::UserRole).toInt());
}

bool WebPageList::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == m_filter) {
        switch (key->key()) {
            case Qt::Key_Down:
            case Qt::Key_PageDown: {
                if (!m_list->currentItem() || m_list->currentItem()->isHidden()) m_list->setCurrentRow(firstShownRow());
                m_list->setFocus(Qt::TabFocusReason);
                return true;
            }
            case Qt::Key_Return:
            case Qt::Key_Enter: {
                QListWidgetItem* item = m_list->currentItem();
                // With nothing shown, item(-1) is null and pickItem ignores it.
                if (!item || item->isHidden()) item = m_list->item(firstShownRow());
                pickItem(item);
                return true;
            }
            default: break;
        }
    } else if (watched == m_list) {
        // Up leaves the list only from its first shown row; elsewhere the list moves as usual.
        if (key->key() == Qt::Key_Up && m_list->currentRow() == firstShownRow()) {
            m_filter->setFocus(Qt::BacktabFocusReason);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            pickItem(m_list->currentItem());
            return true;
        }
        // Typing in the list goes on in the field.
        if (!key->text().isEmpty() && key->text().at(0).isPrint() && !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            m_filter->setFocus(Qt::OtherFocusReason);
            m_filter->insert(key->text());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void WebPageList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Focus starts in the field so typing filters at once, and the current page is scrolled to the
    // middle.
    m_filter->setFocus(Qt::PopupFocusReason);
    if (m_list->currentItem()) m_list->scrollToItem(m_list->currentItem(), QAbstractItemView::PositionAtCenter);
}

}  // namespace tessaly
