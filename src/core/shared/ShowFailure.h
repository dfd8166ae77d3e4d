#pragma once

#include <exception>

#include "shared/Prompts.h"

namespace tessaly {

// The program's one way of telling the person about a failure: its description in a message box
// titled with the program's title, with an OK button. Every event handler, the album windows and
// the start-up report through it; `icon` is the box's icon where a window shows one.
void showFailure(Prompts& prompts, const std::exception& failure, MsgIcon icon = MsgIcon::None);

}  // namespace tessaly
