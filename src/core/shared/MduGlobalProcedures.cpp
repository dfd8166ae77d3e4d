#include "shared/MduGlobalProcedures.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace tessaly {

void CloseOnEscape(std::int16_t keyCode, Window& window) {
    if (keyCode == vbKeyEscape) window.Unload();
}

namespace {

// "Name=" followed by the value, capped at `cap`; short enough to need no allocation.
std::string sizeAttribute(std::string_view name, std::int16_t value, std::int16_t cap) {
    char buf[24];
    const auto start = std::copy(name.begin(), name.end(), buf);
    const auto end = std::to_chars(start, buf + sizeof buf, std::min(value, cap)).ptr;
    return std::string(buf, end);
}

}  // namespace

std::string GetHeightAttribute(std::int16_t height) {
    return sizeAttribute("Height=", height, 128);
}

std::string GetWidthAttribute(std::int16_t width) {
    return sizeAttribute("Width=", width, 120);
}

}  // namespace tessaly
