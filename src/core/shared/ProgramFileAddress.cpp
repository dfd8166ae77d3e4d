/*
 * Percent-encodes the folder and each part byte by byte and joins them with "/". Because "/" is
 * kept as is, a slash inside a part also stays a separator.
 */
#include "shared/ProgramFileAddress.h"

namespace tessaly {
namespace {

bool keptAsIs(unsigned char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '/': case '-': case '.': case '_': case '~': case '!': case '$': case '\'': case '(': case ')':
        case '*': case '+': case ',': case ';': case '=': case ':': case '@':
            return true;
        default:
            return false;
    }
}

void appendEncoded(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (keptAsIs(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // Upper-case hex of the byte: a blank becomes %20, "#" becomes %23, and each byte of a
            // multi-byte UTF-8 letter gets its own escape.
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
}

}  // namespace

std::string programFileAddress(std::string_view folder, std::initializer_list<std::string_view> parts) {
    std::string out;
    appendEncoded(out, folder);
    for (std::string_view part : parts) {
        out += '/';
        appendEncoded(out, part);
    }
    return out;
}

}  // namespace tessaly
