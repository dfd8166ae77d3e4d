/*
 * Each dialog override records the request through the shared counter, which emits its new count,
 * and answers at once without showing anything. A counter that has gone is skipped.
 */
#include "webengine/SilentDialogsPage.h"

namespace tessaly {

void PageDialogCounter::add() {
    ++m_count;
    emit countChanged(m_count);
}

SilentDialogsPage::SilentDialogsPage(PageDialogCounter* counter, QObject* parent)
    : QWebEnginePage(parent), m_counter(counter) {}

void SilentDialogsPage::javaScriptAlert(const QUrl&, const QString&) {
    if (m_counter) m_counter->add();
}

bool SilentDialogsPage::javaScriptConfirm(const QUrl&, const QString&) {
    if (m_counter) m_counter->add();
    return false;
}

bool SilentDialogsPage::javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) {
    if (m_counter) m_counter->add();
    return false;
}

}  // namespace tessaly
