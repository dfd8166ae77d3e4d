#pragma once

#include "shared/WaitPump.h"

namespace tessaly {

// Sleeps in a nested event loop (BoundedWait), so that the window keeps painting during a wait.
// The person's input waits until the wait is over; Escape stops it (WaitIndicator).
class QtWaitPump : public WaitPump {
public:
    void sleepAndPump(std::chrono::milliseconds duration) override;
    void beginWaitFor(const std::string& what) override;
    void endWaitFor() override;
};

}  // namespace tessaly
