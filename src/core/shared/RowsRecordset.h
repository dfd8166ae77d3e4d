#pragma once

#include <string>
#include <vector>

#include "shared/Database.h"

namespace tessaly::db {

// A recordset over rows a connection has read in full, front to back, while it opened: no
// statement stays active behind it, so a recordset left open holds no lock. Fields are found by
// name in any letter case or by position; at EOF, or for an unknown field, it throws DbError with
// the recordset's own texts and numbers.
class RowsRecordset : public Recordset {
public:
    RowsRecordset(std::vector<std::string> names, std::vector<std::vector<Value>> rows);

    bool eof() const override;
    // Nothing moves backwards, so the cursor is before the first row only when there is none.
    bool bof() const override;
    Value field(const std::string& name) const override;
    Value field(int position) const override;
    void moveNext() override;

private:
    std::vector<std::string> m_names;
    std::vector<std::vector<Value>> m_rows;
    std::size_t m_at = 0;
};

}  // namespace tessaly::db
