#include "shared/Text.h"

#include <algorithm>
#include <cctype>

namespace tessaly::text {
namespace {

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

}  // namespace

std::string trim(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(' ');
    return std::string(s.substr(first, last - first + 1));
}

std::string replaceAll(std::string_view s, std::string_view from, std::string_view to) {
    if (from.empty()) return std::string(s);
    std::string out;
    out.reserve(s.size());
    std::size_t pos = 0;
    for (;;) {
        const auto hit = s.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(s.substr(pos, hit - pos));
        out.append(to);
        pos = hit + from.size();
    }
    out.append(s.substr(pos));
    return out;
}

bool containsNoCase(std::string_view haystack, std::string_view needle) {
    const auto it = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
    return it != haystack.end() || needle.empty();
}

bool endsWith(std::string_view s, std::string_view tail) {
    return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

std::size_t charCount(std::string_view s) {
    std::size_t n = 0;
    for (unsigned char c : s)
        if (!isContinuationByte(c)) ++n;
    return n;
}

std::string dropLastChars(std::string_view s, std::size_t n) {
    std::size_t end = s.size();
    while (n > 0 && end > 0) {
        --end;
        // Step back over the continuation bytes of a multi-byte character, up to its lead byte.
        while (end > 0 && isContinuationByte(static_cast<unsigned char>(s[end]))) --end;
        --n;
    }
    return std::string(s.substr(0, end));
}

}  // namespace tessaly::text
