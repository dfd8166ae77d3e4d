#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

// The database access layer of the album store: a connection that runs statements and opens
// recordsets. Every call throws DbError when the database reports an error.

namespace tessaly::db {

// A field value; std::monostate stands for Null.
using Value = std::variant<std::monostate, std::int64_t, double, std::string>;

bool isNull(const Value& v);
// The value as text; Null and numbers as their plain decimal text.
std::string toText(const Value& v);

constexpr int adOpenKeyset = 1;
constexpr int adLockOptimistic = 3;
constexpr int adCmdText = 1;
constexpr int adOptionUnspecified = -1;

class Recordset {
public:
    virtual ~Recordset() = default;
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    // Field of the current row by column name (case-insensitive) or position from 0. Throws DbError
    // at EOF or for an unknown field.
    virtual Value field(const std::string& name) const = 0;
    virtual Value field(int position) const = 0;
    virtual void moveNext() = 0;
};

class Connection {
public:
    virtual ~Connection() = default;
    // Opens a recordset on a query. `params` are bound to the statement's ? placeholders in order.
    virtual std::unique_ptr<Recordset> open(const std::string& sql, const std::vector<Value>& params = {},
                                            int cursorType = adOpenKeyset, int lockType = adLockOptimistic,
                                            int options = adCmdText) = 0;
    // Runs a change statement with bound parameters.
    virtual void execute(const std::string& sql, const std::vector<Value>& params = {},
                         int options = adOptionUnspecified) = 0;
};

}  // namespace tessaly::db
