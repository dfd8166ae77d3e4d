#include "desktop/BoundedWait.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <algorithm>

namespace tessaly {

BoundedWait::BoundedWait(bool stoppable, QString what) : m_stoppable(stoppable), m_what(std::move(what)) {}

BoundedWait::~BoundedWait() = default;

BoundedWait::Ending BoundedWait::run(int timeoutMs, std::function<bool()> condition) {
    m_condition = std::move(condition);
    const QDeadlineTimer deadline(std::max(timeoutMs, 0));
    if (holds()) return Ending::Condition;
    if (m_ended) return Ending::Ended;
    if (m_stoppable && !m_indicator) m_indicator.emplace([this] { m_loop.quit(); }, m_what);
    bool passed = deadline.hasExpired();
    if (!stopped()) {
        QTimer timer;
        timer.setSingleShot(true);
        timer.setTimerType(Qt::PreciseTimer);  // the bound is never cut short
        QObject::connect(&timer, &QTimer::timeout, &m_loop, [this, &passed] {
            passed = true;
            m_loop.quit();
        });
        // Nested waits each put themselves into the slot; the outer one is put back afterwards.
        std::function<void()> outer;
        if (m_wakeSlot) {
            outer = *m_wakeSlot;
            *m_wakeSlot = [this, outer] {
                wake();
                if (outer) outer();
            };
        }
        timer.start(static_cast<int>(deadline.remainingTime()));
        // A stoppable wait lets every event through: WaitIndicator holds the person's input back
        // and watches for Escape. A quiet one leaves the person's input queued.
        m_loop.exec(m_stoppable ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        if (m_wakeSlot) *m_wakeSlot = outer;
    }
    if (stopped()) return Ending::Stopped;
    if (holds()) return Ending::Condition;
    return passed && !m_ended ? Ending::Deadline : Ending::Ended;
}

void BoundedWait::end() {
    m_ended = true;
    m_loop.quit();
}

void BoundedWait::wake() {
    if (holds()) m_loop.quit();
}

void BoundedWait::throwIfStopped() const {
    if (m_indicator) m_indicator->throwIfStopped();
}

}  // namespace tessaly
