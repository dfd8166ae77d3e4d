#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Small text helpers with the program's own rules: "blanks" are spaces only, comparisons are
// exact unless a name says otherwise, and a replace replaces every occurrence left to right.

namespace tessaly::text {

std::string trim(std::string_view s);
std::string replaceAll(std::string_view s, std::string_view from, std::string_view to);
// The program's one case-insensitive comparison: ASCII letters match either case, any other byte
// only itself (a non-ASCII letter is compared exactly).
bool equalsNoCase(char a, char b);
bool equalsNoCase(std::string_view a, std::string_view b);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
bool containsNoCase(std::string_view haystack, std::string_view needle);
// The text with ASCII letters in lower case.
std::string lowerAscii(std::string_view s);
// Number of characters of UTF-8 text (code points; a stray byte counts as one).
std::size_t charCount(std::string_view s);
// Whether `s` is well-formed UTF-8 (no stray bytes, overlong forms, surrogates or code points
// beyond U+10FFFF).
bool isValidUtf8(std::string_view s);
// `s` with each ill-formed part replaced by U+FFFD, as a browser decoding UTF-8 would show it:
// one replacement per maximal ill-formed subpart. Text from outside (pages, the database, file
// names) passes through this before it goes into a page.
std::string validUtf8(std::string_view s);
// The text without its last `n` characters (UTF-8 code points).
std::string dropLastChars(std::string_view s, std::size_t n);

// Appends code point `cp` (at most U+10FFFF) to `out` as UTF-8, as it is: callers decide what a
// surrogate or a zero becomes.
void appendUtf8(std::string& out, std::uint32_t cp);

// A count with a comma between each group of three digits: 1,204.
std::string groupedNumber(std::uint64_t n);

}  // namespace tessaly::text
