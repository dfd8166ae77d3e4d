#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading what a browser sends: percent-encoded paths and form-encoded queries and bodies. Every
// reader is strict: a "%" that is not followed by two hexadecimal digits makes the whole text
// malformed (nothing), so no guess is ever shown or acted on.

namespace tessaly::site {

struct FormField {
    std::string name;
    std::string value;
};

// %XX sequences decoded to their bytes; "+" stays "+". Nothing when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

// "a=1&b=2" as an application/x-www-form-urlencoded text: fields split on "&", name and value on
// the first "=", "+" read as a blank, then percent-decoded. Empty pieces are skipped. Nothing when
// any escape is malformed.
std::optional<std::vector<FormField>> parseForm(std::string_view text);

// The value of the first field named `name`, or empty text.
std::string formValue(const std::vector<FormField>& fields, std::string_view name);

// Whether a field named `name` is present.
bool hasField(const std::vector<FormField>& fields, std::string_view name);

}  // namespace tessaly::site
