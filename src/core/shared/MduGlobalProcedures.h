#pragma once

#include <cstdint>

namespace tessaly {

// A window of the program that can be unloaded (closed, running its unload step).
class Window {
public:
    virtual ~Window() = default;
    virtual void Unload() = 0;
};

constexpr std::int16_t vbKeyEscape = 27;

// Unloads the window when the key is Escape; any other key does nothing.
void CloseOnEscape(std::int16_t keyCode, Window& window);

}  // namespace tessaly
