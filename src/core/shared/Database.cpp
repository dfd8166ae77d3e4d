/*
 * Turns a field value into text: strings as they are, integers in decimal, doubles to fifteen
 * significant digits, and Null as empty text.
 */
#include "shared/Database.h"

#include <sstream>

namespace tessaly::db {

bool isNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

std::string toText(const Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        std::ostringstream out;
        out.precision(15);
        out << *d;
        return out.str();
    }
    return {};
}

}  // namespace tessaly::db
