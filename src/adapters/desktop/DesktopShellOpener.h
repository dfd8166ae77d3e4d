#pragma once

#include "shared/ShellOpener.h"

namespace tessaly {

// Opens web addresses and files with the desktop's default handler (QDesktopServices). A target
// with a scheme is opened as an address, anything else as a local file.
class DesktopShellOpener : public ShellOpener {
public:
    bool open(const std::string& target) override;
};

}  // namespace tessaly
