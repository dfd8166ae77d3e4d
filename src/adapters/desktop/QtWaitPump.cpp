#include "desktop/QtWaitPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include "desktop/WaitIndicator.h"

namespace tessaly {

void QtWaitPump::sleepAndPump(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration.count());
    QEventLoop loop;
    WaitIndicator::Loop waiting([&loop] { loop.quit(); });
    while (!deadline.hasExpired() && !waiting.stopped()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
        if (waiting.stopped()) break;
        if (deadline.remainingTime() > 0) {
            QTimer::singleShot(std::min<qint64>(deadline.remainingTime(), 20), &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
    waiting.throwIfStopped();
}

void QtWaitPump::beginWaitFor(const std::string& what) { WaitIndicator::instance().beginWaitFor(QString::fromStdString(what)); }

void QtWaitPump::endWaitFor() { WaitIndicator::instance().endWaitFor(); }

}  // namespace tessaly
