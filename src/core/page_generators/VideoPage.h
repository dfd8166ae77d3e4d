#pragma once

#include <string>

#include "shared/Translatable.h"

namespace tessaly {

// A video address contains VideoDomain somewhere after its first character.
bool IsVideoAddress(const std::string& address);

constexpr const char* kNoVideoBrowser = TESSALY_TR_NOOP("Messages", "Sorry,Youtube Preview cannot be created.");

}  // namespace tessaly
