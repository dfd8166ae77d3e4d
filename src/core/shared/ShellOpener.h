#pragma once

#include <string>

namespace tessaly {

// Opens an address or a file with the desktop's default handler (a web address in the default
// browser). The target is passed as one argument, never through a shell.
class ShellOpener {
public:
    virtual ~ShellOpener() = default;
    // Returns false when no handler could be started; callers may ignore it.
    virtual bool open(const std::string& target) = 0;
};

}  // namespace tessaly
