#pragma once

#include <string>
#include <vector>

namespace tessaly {

// Starts another program as a process of its own that outlives this one. The program and its
// arguments are passed as a list, never through a shell.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    // Returns false when the program could not be started (not found, not executable). Never throws.
    virtual bool startDetached(const std::string& program, const std::vector<std::string>& arguments) = 0;
};

}  // namespace tessaly
