#pragma once

#include <string>

namespace tessaly {

// The folder the program's resources ship in (ps.css, Images/, icons/): the executable's own
// folder in a build tree, else the share folder under the install prefix the build was configured
// with (`/usr/share/tessaly` in the package). TESSALY_RESOURCES overrides both.
std::string resourceFolder();

// Whether the program runs installed (its resources are not beside the executable, as they are in
// a build tree). An installed program writes nothing under its installation.
bool runsInstalled();

}  // namespace tessaly
