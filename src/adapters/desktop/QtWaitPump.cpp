#include "desktop/QtWaitPump.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace tessaly {

void QtWaitPump::sleepAndPump(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration.count());
    while (!deadline.hasExpired()) {
        const qint64 left = deadline.remainingTime();
        QCoreApplication::processEvents(QEventLoop::AllEvents, static_cast<int>(std::min<qint64>(left, 20)));
        QCoreApplication::sendPostedEvents();
        if (deadline.remainingTime() > 0) {
            QEventLoop loop;
            QTimer::singleShot(std::min<qint64>(deadline.remainingTime(), 20), &loop, &QEventLoop::quit);
            loop.exec();
        }
    }
}

}  // namespace tessaly
