#pragma once

#include "shared/ProcessStarter.h"

namespace tessaly {

// Starts programs with QProcess::startDetached: the program path and an argument list, no shell.
class QtProcessStarter : public ProcessStarter {
public:
    bool startDetached(const std::string& program, const std::vector<std::string>& arguments) override;
};

}  // namespace tessaly
