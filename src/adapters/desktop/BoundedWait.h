#pragma once

#include <QEventLoop>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "desktop/WaitIndicator.h"

// Every wait of the adapters: a nested event loop that runs until a condition holds, a deadline
// passes, something ends it (end(), or a signal given to endOn) or the person stops it. The
// callers are synchronous (core's interfaces), so they wait here for the browser, a page or the
// network; nothing waits without a bound.

namespace tessaly {

class BoundedWait {
public:
    // What ended the wait.
    enum class Ending {
        Condition,  // the condition holds
        Deadline,   // the time passed
        Ended,      // end() or a signal given to endOn, or the application quitting
        Stopped,    // the person stopped it (Escape, Close)
    };

    // A wait the person sees and can stop (WaitIndicator): the busy pointer and the status line
    // name it `what` when no outer wait names it; the person's input is held back meanwhile.
    static BoundedWait stoppable(const QString& what = {}) { return BoundedWait(true, what); }
    // A wait the person does not see: the person's input stays queued until it is over.
    static BoundedWait quiet() { return BoundedWait(false, {}); }

    ~BoundedWait();
    BoundedWait(const BoundedWait&) = delete;
    BoundedWait& operator=(const BoundedWait&) = delete;

    // Runs the loop for at most `timeoutMs` unless `condition` already holds (or the wait was
    // ended or stopped before). `condition` is checked when the loop starts and ends, and on
    // wake().
    Ending run(int timeoutMs, std::function<bool()> condition = {});

    // Ends the wait now (or, called before run, at once when it starts).
    void end();
    // Ends the wait when `signal` of `sender` comes, for as long as the wait lives.
    template <typename Sender, typename Signal>
    void endOn(const Sender* sender, Signal signal) {
        QObject::connect(sender, signal, &m_loop, [this] { end(); });
    }
    // Ends the wait when its condition holds.
    void wake();
    // While run() waits, `slot` wakes this wait and then whatever `slot` held before (the wait
    // this one is nested in), so one slot serves nested waits; afterwards it holds that again.
    void chainWake(std::function<void()>& slot) { m_wakeSlot = &slot; }

    // Throws Stopped (naming the wait) when the person stopped it.
    void throwIfStopped() const;
    bool stopped() const { return m_indicator && m_indicator->stopped(); }

    // Lives as long as the wait: a receiver for connections that must not outlive it.
    QObject* context() { return &m_loop; }

private:
    BoundedWait(bool stoppable, QString what);
    bool holds() const { return m_condition && m_condition(); }

    QEventLoop m_loop;
    bool m_stoppable;
    QString m_what;
    std::optional<WaitIndicator::Loop> m_indicator;
    std::function<bool()> m_condition;
    std::function<void()>* m_wakeSlot = nullptr;
    bool m_ended = false;
};

}  // namespace tessaly
