#pragma once

#include "shared/WaitPump.h"

namespace tessaly {

// Sleeps while processing the application's pending events, in small steps so that the window
// stays responsive during a wait.
class QtWaitPump : public WaitPump {
public:
    void sleepAndPump(std::chrono::milliseconds duration) override;
};

}  // namespace tessaly
