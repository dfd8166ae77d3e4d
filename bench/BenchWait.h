#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <functional>

// Handles events until `done` holds or `ms` pass. It waits for events as the program's own event
// loop does, rather than spinning: a spin takes a core from the engine's processes and the linked
// browser, and more from the side that keeps more of them busy. A timer looks at `done` at least
// every few milliseconds, for conditions that change without an event of this process.
inline bool pumpUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    QTimer look;
    look.start(5);
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}
