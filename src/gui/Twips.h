#pragma once

#include <QRect>
#include <cmath>

namespace tessaly {

// Window geometry is designed in twips: 15 twips make one pixel at 96 dots per inch.
inline int twipsToPx(double twips) { return static_cast<int>(std::lround(twips / 15.0)); }

inline QRect twipsRect(double left, double top, double width, double height) {
    return QRect(twipsToPx(left), twipsToPx(top), twipsToPx(width), twipsToPx(height));
}

}  // namespace tessaly
