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

}  // namespace tessaly
