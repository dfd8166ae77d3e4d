#pragma once

#include <string>

namespace tessaly {

// The About window's logic. It also stores the gallery's head template in its hidden text box.
class frmAbout {
public:
    // The text of the hidden text box txtBaseHtmlCode: the gallery head template.
    std::string txtBaseHtmlCode() const;
};

}  // namespace tessaly
