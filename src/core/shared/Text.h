#pragma once

#include <string>
#include <string_view>

// Small text helpers with the program's own rules: "blanks" are spaces only, comparisons are
// exact unless a name says otherwise, and a replace replaces every occurrence left to right.

namespace tessaly::text {

std::string trim(std::string_view s);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
bool containsNoCase(std::string_view haystack, std::string_view needle);
bool endsWith(std::string_view s, std::string_view tail);
// Number of characters of UTF-8 text (code points; a stray byte counts as one).
std::size_t charCount(std::string_view s);
// The text without its last `n` characters (UTF-8 code points).
std::string dropLastChars(std::string_view s, std::size_t n);

}  // namespace tessaly::text
