/*
 * Sleeping is a stoppable BoundedWait without a condition, so only its deadline, end or the person
 * ends it; a stop then throws. Wait descriptions are forwarded to the WaitIndicator singleton.
 */
#include "desktop/QtWaitPump.h"

#include "desktop/BoundedWait.h"
#include "desktop/WaitIndicator.h"

namespace tessaly {

void QtWaitPump::sleepAndPump(std::chrono::milliseconds duration) {
    auto wait = BoundedWait::stoppable();
    wait.run(static_cast<int>(duration.count()));
    wait.throwIfStopped();
}

void QtWaitPump::beginWaitFor(const std::string& what) { WaitIndicator::instance().beginWaitFor(QString::fromStdString(what)); }

void QtWaitPump::endWaitFor() { WaitIndicator::instance().endWaitFor(); }

}  // namespace tessaly
