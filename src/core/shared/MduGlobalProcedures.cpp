#include "shared/MduGlobalProcedures.h"

namespace tessaly {

void CloseOnEscape(std::int16_t keyCode, Window& window) {
    if (keyCode == vbKeyEscape) window.Unload();
}

std::string GetHeightAttribute(std::int16_t height) {
    if (height >= 128) return "Height=128";
    return "Height=" + std::to_string(height);
}

std::string GetWidthAttribute(std::int16_t width) {
    if (width >= 120) return "Width=120";
    return "Width=" + std::to_string(width);
}

}  // namespace tessaly
