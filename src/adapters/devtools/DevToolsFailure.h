#pragma once

#include <string>

#include "shared/Failure.h"

namespace tessaly::devtools {

// A failure of the DevTools link whose kind callers branch on, so the service can word a message
// for the case.
class DevToolsFailure : public Failure {
public:
    enum class Kind {
        TimedOut,
        ConnectionLost,
        Refused,     // the browser answered with an error (unknown method, bad parameters)
        NotRunning,  // nothing listens at the browser's port (or no port file): no browser
    };

    DevToolsFailure(const std::string& description, Kind kind) : Failure(description), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

}  // namespace tessaly::devtools
