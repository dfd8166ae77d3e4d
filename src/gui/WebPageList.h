#pragma once

#include <QWidget>

class QLineEdit;
class QListWidget;
class QListWidgetItem;

namespace tessaly {

// The Web Page list when it is longer than a menu can show: a filter field over a scrolling list.
// Typing narrows the list to the entries whose title or address holds the typed text (any case);
// Enter or a click picks an entry; Down moves from the field into the list, Up from the list's
// first entry back to the field.
class WebPageList : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString label;
        QString title;
        QString address;
        QString toolTip;
    };

    // `current` is the entry of the page the window works on (-1: none); `maxHeight` bounds the
    // widget's height.
    WebPageList(const QList<Entry>& entries, int current, int maxHeight, QWidget* parent = nullptr);

    QLineEdit* filterField() const { return m_filter; }
    QListWidget* list() const { return m_list; }
    // The entries the list shows now, by their index in the given entries.
    QList<int> shownEntries() const;

signals:
    void picked(int index);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void applyFilter(const QString& text);
    void pickItem(QListWidgetItem* item);
    int firstShownRow() const;

    QList<Entry> m_entries;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
};

}  // namespace tessaly
