#pragma once

#include <QObject>
#include <QPointer>
#include <QWebEnginePage>

namespace tessaly {

// Counts the dialogs that pages asked for and were answered without showing them.
class PageDialogCounter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int count() const { return m_count; }
    void add();

signals:
    void countChanged(int count);

private:
    int m_count = 0;
};

// A page of Tessaly's own embedded browsers. It shows no page dialog: alert() is dismissed,
// confirm() answers false and prompt() is cancelled, at once, so a page cannot hold the window
// (or a wait for the page) with dialogs, however many it opens. Each one is counted.
class SilentDialogsPage : public QWebEnginePage {
    Q_OBJECT
public:
    SilentDialogsPage(PageDialogCounter* counter, QObject* parent = nullptr);

protected:
    void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& msg, const QString& defaultValue,
                          QString* result) override;

private:
    QPointer<PageDialogCounter> m_counter;
};

}  // namespace tessaly
