/*
 * Decodes percent escapes and splits form text into name/value fields that later code looks up by
 * name. parseForm turns "+" into a blank, then decodes each name and value through percentDecode.
 * Any bad escape fails the whole text.
 */
#include "site/FormEncoding.h"

namespace tessaly::site {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // The escape needs both of the next two bytes: "a%4" fails, while "%41" gives "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // "%2F" gives 2*16+15, the byte '/'.
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<std::vector<FormField>> parseForm(std::string_view text) {
    std::vector<FormField> fields;
    std::size_t start = 0;
    // The "<=" lets a last piece with no "&" after it be read. Trailing or empty text gives an
    // empty piece that is skipped, and start then passes the end: "" yields no fields.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string_view::npos) end = text.size();
        std::string piece(text.substr(start, end - start));
        start = end + 1;
        if (piece.empty()) continue;
        // The "+" is changed before decoding, so an encoded "%2B" still decodes to "+".
        for (char& c : piece)
            if (c == '+') c = ' ';
        const std::size_t eq = piece.find('=');
        auto name = percentDecode(std::string_view(piece).substr(0, eq));
        // A piece without "=" is a field with an empty value.
        auto value = eq == std::string::npos ? std::optional<std::string>("")
                                             : percentDecode(std::string_view(piece).substr(eq + 1));
        if (!name || !value) return std::nullopt;
        fields.push_back({std::move(*name), std::move(*value)});
    }
    return fields;
}

std::string formValue(const std::vector<FormField>& fields, std::string_view name) {
    // With duplicate names, only the first field's value is seen.
    for (const auto& f : fields)
        if (f.name == name) return f.value;
    return {};
}

bool hasField(const std::vector<FormField>& fields, std::string_view name) {
    for (const auto& f : fields)
        if (f.name == name) return true;
    return false;
}

}  // namespace tessaly::site
