#pragma once

#include <cstdint>
#include <string>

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

// A thumbnail's size attributes: the image's own height up to 128 and width up to 120, without
// quotes ("Height=37", "Height=128" for 128 and more; "Width=119", "Width=120" for 120 and more).
std::string GetHeightAttribute(std::int16_t height);
std::string GetWidthAttribute(std::int16_t width);

}  // namespace tessaly
