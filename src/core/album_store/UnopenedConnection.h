#pragma once

#include <string>

#include "shared/Database.h"
#include "shared/DbError.h"

namespace tessaly {

// Stands in for the album database when it could not be opened: every statement fails with the
// reason, so each album operation reports it the way it reports any database failure.
class UnopenedConnection : public db::Connection {
public:
    UnopenedConnection(std::string reason, long number) : m_reason(std::move(reason)), m_number(number) {}

    std::unique_ptr<db::Recordset> open(const std::string&, const std::vector<db::Value>&, int, int, int) override {
        throw db::DbError(m_reason, m_number);
    }
    void execute(const std::string&, const std::vector<db::Value>&, int) override {
        throw db::DbError(m_reason, m_number);
    }

private:
    std::string m_reason;
    long m_number;
};

}  // namespace tessaly
