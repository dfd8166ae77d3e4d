/*
 * Walks rows held in memory with one index, m_at, that only grows. eof holds once it reaches the
 * row count. field and moveNext throw DbError with fixed texts and numbers when no row is current
 * or no column matches.
 */
#include "shared/RowsRecordset.h"

#include "shared/DbError.h"
#include "shared/Text.h"

namespace tessaly::db {
namespace {

constexpr const char* kNoCurrentRecord =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
    "record.";
constexpr long kNoCurrentRecordNumber = 3021;
constexpr const char* kNoSuchField =
    "Item cannot be found in the collection corresponding to the requested name or ordinal.";
constexpr long kNoSuchFieldNumber = 3265;

}  // namespace

RowsRecordset::RowsRecordset(std::vector<std::string> names, std::vector<std::vector<Value>> rows)
    : m_names(std::move(names)), m_rows(std::move(rows)) {}

bool RowsRecordset::eof() const { return m_at >= m_rows.size(); }

bool RowsRecordset::bof() const { return m_rows.empty(); }

Value RowsRecordset::field(const std::string& name) const {
    // Takes the first name that matches ignoring case, so with duplicate column names the later
    // ones cannot be reached by name.
    for (std::size_t i = 0; i < m_names.size(); ++i)
        if (text::equalsNoCase(m_names[i], name)) return field(static_cast<int>(i));
    throw DbError(kNoSuchField, kNoSuchFieldNumber);
}

Value RowsRecordset::field(int position) const {
    // The column is checked before the row, so an unknown position is reported as such even at
    // EOF.
    if (position < 0 || static_cast<std::size_t>(position) >= m_names.size()) throw DbError(kNoSuchField, kNoSuchFieldNumber);
    if (eof()) throw DbError(kNoCurrentRecord, kNoCurrentRecordNumber);
    return m_rows[m_at][static_cast<std::size_t>(position)];
}

void RowsRecordset::moveNext() {
    if (eof()) throw DbError(kNoCurrentRecord, kNoCurrentRecordNumber);
    ++m_at;
}

}  // namespace tessaly::db
