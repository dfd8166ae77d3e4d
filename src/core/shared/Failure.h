#pragma once

#include <string>
#include <stdexcept>

namespace tessaly {

// A failure raised by an outside part (browser host, database, settings store, shell) or by a
// conversion. It carries the description that the failure handlers show, and a number where the
// part gives one (the database's error code, for instance).
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& description, long number = 0)
        : std::runtime_error(description), m_number(number) {}

    std::string description() const { return what(); }
    long number() const noexcept { return m_number; }

private:
    long m_number;
};

// The person stopped a wait (Escape, or Close while Tessaly waited). The operation ends as it ends
// when the wait passes its bound, but this is no failure: the window says in its status line that
// it stopped, and shows no message box.
class Stopped : public Failure {
public:
    static constexpr long kNumber = -27;
    explicit Stopped(const std::string& what) : Failure("Stopped waiting for " + what + ".", kNumber) {}
};

}  // namespace tessaly
