/*
 * Escapes text for the places the program writes it: HTML text, bookmark files, gallery
 * attributes, query values and JavaScript string literals. Every path except
 * appendGalleryAttribute and galleryAttributeNeedsReferences first runs the text through
 * text::validUtf8. Gallery attributes escape an ampersand only where it could start a character
 * reference, so query-style "&name=" stays as it is. galleryAttributeNeedsReferences answers the
 * same question as appendGalleryAttribute without building output.
 */
#include "shared/Escape.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "shared/Text.h"

namespace tessaly {
namespace {

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the ampersand at `at` could be read as the start of a character reference inside an
// attribute value. "&name=" is how query strings look and is never read as one.
bool ampersandNeedsEscape(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    if (i >= s.size()) return false;
    if (s[i] == '#') return true;
    std::size_t end = i;
    while (end < s.size() && isAlnum(s[end])) ++end;
    // An ampersand followed by a space or punctuation cannot start a reference.
    if (end == i) return false;
    return end >= s.size() || s[end] != '=';
}

// The characters that may need a reference; most addresses have none and are written as they are.
constexpr std::array<bool, 256> kMarkupChar = [] {
    // Only these four bytes are examined further by appendGalleryAttribute; every other byte is
    // skipped after one lookup.
    std::array<bool, 256> table{};
    for (unsigned char c : {'"', '&', '<', '>'}) table[c] = true;
    return table;
}();

}  // namespace

std::string htmlText(std::string_view raw) {
    const std::string value = text::validUtf8(raw);
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

void appendBookmarkText(std::string& out, std::string_view raw) {
    std::string repaired;
    // The copy is made only for invalid input; raw then views the repaired copy, which lives until
    // the function returns.
    if (!text::isValidUtf8(raw)) {
        repaired = text::validUtf8(raw);
        raw = repaired;
    }
    for (char c : raw) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '\'': out += "&#39;"; break;
            default:
                // Control bytes and DEL become decimal references, e.g. a tab (9) becomes "&#9;".
                if (byte < 0x20 || byte == 0x7F) {
                    out += "&#";
                    out += std::to_string(byte);
                    out += ';';
                } else {
                    out += c;
                }
        }
    }
}

bool galleryAttributeNeedsReferences(std::string_view value) {
    const char* data = value.data();
    const std::size_t n = value.size();
    // Any quote or angle bracket always needs a reference; only ampersands depend on what follows
    // them.
    if (std::memchr(data, '"', n) || std::memchr(data, '<', n) || std::memchr(data, '>', n)) return true;
    for (const void* at = std::memchr(data, '&', n); at;) {
        const std::size_t i = static_cast<std::size_t>(static_cast<const char*>(at) - data);
        if (ampersandNeedsEscape(value, i)) return true;
        // The search resumes past this ampersand; n - i - 1 bytes remain after it.
        at = std::memchr(data + i + 1, '&', n - i - 1);
    }
    return false;
}

void appendGalleryAttribute(std::string& out, std::string_view value) {
    // plain marks the start of the run not yet copied. Example "a<b": at i=1 "a" and "&lt;" are
    // appended and plain becomes 2; the final append adds "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (!kMarkupChar[static_cast<unsigned char>(c)]) continue;
        std::string_view entity;
        if (c == '"')
            entity = "&quot;";
        else if (c == '<')
            entity = "&lt;";
        else if (c == '>')
            entity = "&gt;";
        else if (ampersandNeedsEscape(value, i))
            entity = "&amp;";
        else
            continue;
        out.append(value.substr(plain, i - plain));
        out.append(entity);
        plain = i + 1;
    }
    out.append(value.substr(plain));
}

std::string queryValue(std::string_view raw) {
    const std::string value = text::validUtf8(raw);
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            // Example: "50%&x" becomes "50%25%26x". A '+' is escaped because query decoders read
            // it as a space, and '#' would end the query.
            case '%': out += "%25"; break;
            case '&': out += "%26"; break;
            case '#': out += "%23"; break;
            case '+': out += "%2B"; break;
            default: out += c;
        }
    }
    return out;
}

std::string jsStringLiteral(std::string_view raw) {
    const std::string value = text::validUtf8(raw);
    std::string out = "\"";
    // Bytes are read unsigned, so UTF-8 bytes from 0x80 up pass as they are and only 0x00 to 0x1F
    // count as control characters.
    for (unsigned char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3c"; break;  // never closes a script element it stands in
            default:
                // Other control characters become two-digit hex escapes, e.g. a tab becomes \x09.
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

}  // namespace tessaly
