#pragma once

namespace tessaly {

// Application-wide facilities: the mouse pointer and ending the program.
class AppControl {
public:
    virtual ~AppControl() = default;
    // 11 is the hourglass, 0 the default pointer.
    virtual void setMousePointer(int pointer) = 0;
    // Ends the program at once: every window closes and no further events run.
    virtual void endProgram() = 0;
};

constexpr int vbDefault = 0;
constexpr int vbHourglass = 11;

}  // namespace tessaly
