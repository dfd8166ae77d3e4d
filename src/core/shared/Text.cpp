/*
 * Text helpers that treat strings as UTF-8 bytes and compare, trim and lower-case them by ASCII
 * rules alone. Validation and repair share sequenceLength: isValidUtf8 stops at the first sequence
 * it reports ill-formed. validUtf8 walks the same sequences and swaps each ill-formed run for
 * U+FFFD. Character counting and trimming step over continuation bytes, so they never cut a
 * character in half.
 */
#include "shared/Text.h"

#include <algorithm>
#include <cctype>

namespace tessaly::text {
namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

// The length of the well-formed sequence at the start of `s`, or 0 when it is ill-formed; then
// `bad` is the length of its maximal ill-formed subpart (at least 1).
std::size_t sequenceLength(std::string_view s, std::size_t& bad) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    bad = 1;
    if (lead < 0x80) return 1;
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // Stray continuation bytes, C0, C1 and F5 and above land here, each a one-byte bad part.
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return 0;
        const unsigned char c = b(i);
        const bool fits = i == 1 ? (c >= low && c <= high) : isContinuationByte(c);
        if (!fits) return 0;
        bad = i + 1;
    }
    return length;
}

}  // namespace

bool isValidUtf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // ASCII is the common case, so it is passed over without building a substring.
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t bad = 0;
        const std::size_t n = sequenceLength(s.substr(i), bad);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

std::string validUtf8(std::string_view s) {
    // Valid text is copied whole; only broken text is rebuilt sequence by sequence.
    if (isValidUtf8(s)) return std::string(s);
    std::string out;
    // Each replacement is three bytes for one or more bytes in, so the output may outgrow the
    // input.
    out.reserve(s.size() + 16);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t bad = 0;
        const std::size_t n = sequenceLength(s.substr(i), bad);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Skipping `bad` bytes lets a byte that broke a sequence start the next one. In
            // "\xED\xA0", ED is rejected with bad 1, and A0 then becomes a second replacement.
            i += bad;
        } else {
            out.append(s.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    // Blank or empty text gives an empty result; past this check, find_last_not_of always finds a
    // byte.
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    // An empty `from` would be found at `pos` again forever.
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        const auto hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        // The scan resumes after the match, so inserted text is never searched: "aaa" with "aa" to
        // "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

namespace {

// Bytes 0x80 and above stay as they are, so UTF-8 sequences are never changed.
char lowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equalsNoCase(char a, char b) { return lowerAsciiChar(a) == lowerAsciiChar(b); }

bool equalsNoCase(std::string_view a, std::string_view b) {
    // The size check comes first because std::equal reads as many bytes of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return equalsNoCase(x, y); });
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(),
                                [](char a, char b) { return equalsNoCase(a, b); });
    // std::search returns the haystack's end for an empty needle in empty text, which still counts
    // as found.
    return it != haystack.end() || needle.empty();
}

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAsciiChar(c);
    return out;
}

std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!isContinuationByte(c)) ++n;
    return n;
}

std::string dropLastChars(std::string_view s, std::size_t n) {
    std::size_t end = s.size();
    // When `n` exceeds the character count, `end` reaches 0 and the result is empty.
    while (n > 0 && end > 0) {
        --end;
        // Step back over the continuation bytes of a multi-byte character, up to its lead byte.
        while (end > 0 && isContinuationByte(static_cast<unsigned char>(s[end]))) --end;
        --n;
    }
    return std::string(s.substr(0, end));
}

// For U+20AC, the three-byte branch writes E2 82 AC.
void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string groupedNumber(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the digits left are a multiple of three: for "1204",
        // i=1 leaves 3, so "1,204". Zero gives "0".
        if (i != 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace tessaly::text
