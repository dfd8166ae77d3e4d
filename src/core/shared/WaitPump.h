#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tessaly {

// Sleeping while the window messages go on being handled. The program's pump sleeps in small steps
// and processes pending events; the tests' pump returns at once.
class WaitPump {
public:
    virtual ~WaitPump() = default;
    virtual void sleepAndPump(std::chrono::milliseconds duration) = 0;
};

// Polls `stillWaiting` once per `interval` through the pump, at most `bound` long in all.
// Returns true when the condition ended, false when the bound passed first. Handlers may run
// inside the wait, as they do in any busy loop of the program.
bool waitWhile(WaitPump& pump, const std::function<bool()>& stillWaiting, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval = std::chrono::milliseconds(1000));

}  // namespace tessaly
