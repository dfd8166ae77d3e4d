#include "shared/WaitPump.h"

namespace tessaly {

bool waitWhile(WaitPump& pump, const std::function<bool()>& stillWaiting, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval) {
    // Counted in steps rather than clock time, so a pump that returns at once still ends the wait.
    const auto steps = interval.count() > 0 ? bound.count() / interval.count() : 0;
    for (long long step = 0; step < steps; ++step) {
        if (!stillWaiting()) return true;
        pump.sleepAndPump(interval);
    }
    return !stillWaiting();
}

}  // namespace tessaly
