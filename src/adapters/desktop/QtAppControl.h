#pragma once

#include "shared/AppControl.h"

namespace tessaly {

// The mouse pointer through the application's override cursor; ending the program quits the
// event loop and closes every window.
class QtAppControl : public AppControl {
public:
    void setMousePointer(int pointer) override;
    void endProgram() override;
    bool endRequested() const { return m_ended; }

private:
    bool m_overridden = false;
    bool m_ended = false;
};

}  // namespace tessaly
