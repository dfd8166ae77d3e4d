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
    // Throws Stopped when the person stops the wait (the program's pump; see beginWaitFor).
    virtual void sleepAndPump(std::chrono::milliseconds duration) = 0;
    // Names what the waits until the matching endWaitFor() are for ("127.0.0.1:8080/page.html";
    // the innermost name counts). The program's pump shows a wait that lasts longer than half a
    // second with that name, holds the person's input back until the wait is over, and lets
    // Escape or Close stop it. Use WaitingFor rather than calling these two.
    virtual void beginWaitFor(const std::string& what) { (void)what; }
    virtual void endWaitFor() {}
};

// The name of a wait for as long as it lives.
class WaitingFor {
public:
    WaitingFor(WaitPump& pump, const std::string& what) : m_pump(pump) { m_pump.beginWaitFor(what); }
    ~WaitingFor() { m_pump.endWaitFor(); }
    WaitingFor(const WaitingFor&) = delete;
    WaitingFor& operator=(const WaitingFor&) = delete;

private:
    WaitPump& m_pump;
};

// Polls `stillWaiting` once per `interval` through the pump, at most `bound` long in all.
// Returns true when the condition ended, false when the bound passed first. Handlers may run
// inside the wait, as they do in any busy loop of the program.
bool waitWhile(WaitPump& pump, const std::function<bool()>& stillWaiting, std::chrono::milliseconds bound,
               std::chrono::milliseconds interval = std::chrono::milliseconds(1000));

}  // namespace tessaly
