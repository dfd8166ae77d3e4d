#include "shared/MduGlobalProcedures.h"

namespace tessaly {

void CloseOnEscape(std::int16_t keyCode, Window& window) {
    if (keyCode == vbKeyEscape) window.Unload();
}

}  // namespace tessaly
