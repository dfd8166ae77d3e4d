#pragma once

#include <string>

namespace tessaly {

// The folder the program's resources ship in (ps.css, Images/, icons/): the executable's own
// folder in a build tree, the installed share folder otherwise. TESSALY_RESOURCES overrides it.
std::string ResourceFolder();

}  // namespace tessaly
