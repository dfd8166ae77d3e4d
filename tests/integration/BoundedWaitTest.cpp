/*
 * Tests BoundedWait, a wait that runs the Qt event loop until a condition holds, a deadline in
 * milliseconds passes, end() is called or a connected signal fires, or a stoppable wait is stopped
 * by Escape. Each case schedules its trigger with a single-shot timer before calling run(),
 * because the timer only fires while run() is pumping events. The timing checks use loose bounds,
 * so that a wait shows it ended early without relying on exact scheduling.
 */
#include "desktop/BoundedWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <gtest/gtest.h>

#include "shared/Failure.h"

namespace tessaly {
namespace {

using Ending = BoundedWait::Ending;

TEST(BoundedWait, EndsOnTheConditionTheDeadlineOrEnd) {
    {
        // The condition, checked on wake.
        bool done = false;
        auto wait = BoundedWait::quiet();
        // The timer sets the flag and then calls wake(), which lets run() check the condition
        // again and end with Condition well before its 5000 ms deadline.
        QTimer::singleShot(20, [&] {
            done = true;
            wait.wake();
        });
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(wait.run(5000, [&] { return done; }), Ending::Condition);
        // 4000 is far under the 5000 ms deadline, so passing shows the wait ended on the wake and
        // not on time.
        EXPECT_LT(clock.elapsed(), 4000);
    }
    {
        // A condition that already holds does not wait at all.
        auto wait = BoundedWait::stoppable();
        EXPECT_EQ(wait.run(5000, [] { return true; }), Ending::Condition);
    }
    {
        // Nothing comes: the deadline.
        auto wait = BoundedWait::quiet();
        QElapsedTimer clock;
        clock.start();
        EXPECT_EQ(wait.run(60, [] { return false; }), Ending::Deadline);
        // This allows 10 ms of timer slack under the 60 ms deadline.
        EXPECT_GE(clock.elapsed(), 50);
    }
    {
        // end(), and a signal given to endOn.
        auto wait = BoundedWait::stoppable();
        QTimer::singleShot(20, [&] { wait.end(); });
        EXPECT_EQ(wait.run(5000), Ending::Ended);
        QTimer timer;
        timer.setSingleShot(true);
        auto signalled = BoundedWait::quiet();
        // No end() call is made here: the timer's timeout signal alone must end the run.
        signalled.endOn(&timer, &QTimer::timeout);
        timer.start(20);
        EXPECT_EQ(signalled.run(5000), Ending::Ended);
    }
}

// Two waits, one inside the other, both register through the same std::function, so a single call
// reaches both of them.
TEST(BoundedWait, NestedWaitsShareOneWakeSlot) {
    std::function<void()> slot;
    bool outerDone = false;
    bool innerDone = false;
    Ending inner = Ending::Deadline;
    auto outer = BoundedWait::quiet();
    outer.chainWake(slot);
    QTimer::singleShot(10, [&] {
        auto wait = BoundedWait::quiet();
        wait.chainWake(slot);
        QTimer::singleShot(20, [&] {
            outerDone = innerDone = true;
            slot();  // wakes the inner wait, then the outer one
        });
        // This inner run executes inside the outer run's event loop, so the outer wait cannot
        // return until the inner one has.
        inner = wait.run(5000, [&] { return innerDone; });
    });
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(outer.run(5000, [&] { return outerDone; }), Ending::Condition);
    EXPECT_EQ(inner, Ending::Condition);
    EXPECT_LT(clock.elapsed(), 4000);
    // The slot starts empty, so it must be empty again after both waits unwind.
    EXPECT_FALSE(slot) << "each wait puts back what the slot held before it";
}

TEST(BoundedWait, EscapeStopsAStoppableWait) {
    QObject receiver;
    auto wait = BoundedWait::stoppable("the test");
    QTimer::singleShot(20, [&] {
        // The key event goes to a plain QObject, not to the wait, yet the stoppable wait still has
        // to end with Stopped.
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(&receiver, &escape);
    });
    EXPECT_EQ(wait.run(5000, [] { return false; }), Ending::Stopped);
    EXPECT_TRUE(wait.stopped());
    try {
        wait.throwIfStopped();
        // Reached only if throwIfStopped() did not throw after a stopped run.
        FAIL();
    } catch (const Stopped& stopped) {
        // The description passed to stoppable() appears in the exception's message.
        EXPECT_EQ(stopped.description(), "Stopped waiting for the test.");
    }
}

}  // namespace
}  // namespace tessaly
