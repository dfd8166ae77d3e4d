#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QString>
#include <QThread>
#include <functional>

namespace tessaly::test {

// Processes events until `done` holds or `ms` pass; returns whether it holds.
inline bool pumpUntil(const std::function<bool()>& done, int ms = 10000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

inline void pumpFor(int ms) {
    pumpUntil([] { return false; }, ms);
}

// Where tests leave screenshots for a person to look at.
inline QString screenshotPath(const QString& name) {
    const QString dir = QDir::current().absoluteFilePath("screenshots");
    QDir().mkpath(dir);
    return dir + "/" + name + ".png";
}

}  // namespace tessaly::test
