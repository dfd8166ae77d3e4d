#pragma once

#include <string>
#include <string_view>

// Escaping for values that the page generators place into markup, script and addresses. Ordinary
// values (addresses, names and folders without the characters below) come out unchanged; bytes
// that are not well-formed UTF-8 become U+FFFD first, as the pages are UTF-8.

namespace tessaly {

// Text for a double-quoted HTML attribute value or an element's text: & " < > become character
// references, so a value can neither end the attribute nor open a tag.
std::string HtmlText(std::string_view value);

// A value for the query part of an address, where %, &, # and + carry meaning: those four are
// percent-encoded so the receiving site reads the value whole. Blanks stay as they are (the
// browser encodes them when it sends the address).
std::string QueryValue(std::string_view value);

// The address of a file in the program folder as pages refer to it: the folder, the platform's
// separator, then the parts joined by that separator ("Images", "toolplay.gif"). A "%", "#" or "?"
// in the folder would be read as part of an address, so those are percent-encoded; the result
// is escaped for an attribute value.
std::string ProgramFileSrc(const std::string& folder, std::string_view subfolder, std::string_view file);

}  // namespace tessaly
