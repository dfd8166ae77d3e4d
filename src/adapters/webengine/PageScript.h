#pragma once

#include <QString>
#include <QVariant>

class QWebEnginePage;

namespace tessaly {

// Runs script in a Qt WebEngine page and waits for its value, at most `timeoutMs`, processing
// events meanwhile. Throws Failure when the page is gone, the script throws, or the time passes.
QVariant runPageScript(QWebEnginePage* page, const QString& script, int timeoutMs = 10000);

}  // namespace tessaly
