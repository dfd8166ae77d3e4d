#pragma once

#include <string>

namespace tessaly {

// A video address contains VideoDomain somewhere after its first character.
bool IsVideoAddress(const std::string& address);

constexpr const char* kNoVideoBrowser = "Sorry,Youtube Preview cannot be created.";

}  // namespace tessaly
