#include "preview_window/frmAbout.h"

namespace tessaly {

std::string frmAbout::txtBaseHtmlCode() const { return {}; }

}  // namespace tessaly
