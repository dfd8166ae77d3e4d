#pragma once

#include <string>

#include "shared/Failure.h"

namespace tessaly::extension {

// A failure of the link with the browser extension whose kind callers branch on, so the service
// can word a message for the case.
class ExtensionFailure : public Failure {
public:
    enum class Kind {
        TimedOut,
        ConnectionLost,
        Refused,      // the extension answered with an error
        BadMessage,   // the extension sent something Tessaly cannot read
        PageRefused,  // the browser keeps the extension out of the page
    };

    ExtensionFailure(const std::string& description, Kind kind) : Failure(description), m_kind(kind) {}

    Kind kind() const noexcept { return m_kind; }

private:
    Kind m_kind;
};

}  // namespace tessaly::extension
