/*
 * Writes albums and their pages as JSON text and reads that text back into the same rows. The
 * writer walks each album's values in kAlbumColumns order and each page's values in kPageColumns
 * order. It keeps text, whole numbers, reals and null apart so that each value comes back as the
 * same kind. The reader first parses the whole text into a tree of Json values with a recursive
 * Parser. toRow then looks up each column by name in the parsed objects, ignoring case. Any
 * structural problem ends in Parser::fail, which names the line and column of the offending value.
 */
#include "album_store/AlbumJson.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>

#include "shared/Failure.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

// The reader accepts a file with this version or lower, or with no "version" member at all.
constexpr int kFormatVersion = 1;
// Albums nest pages, and nothing deeper: a file nested far deeper is no album file, and the
// bound keeps a hostile file from exhausting the stack.
constexpr int kDepthLimit = 32;
// The writer uses lowercase digits; the reader's digit functions take either case.
constexpr const char* kHexDigits = "0123456789abcdef";

void appendString(std::string& out, std::string_view s) {
    out += '"';
    for (char c : s) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (byte < 0x20) {
                    out += "\\u00";
                    out += kHexDigits[byte >> 4];
                    out += kHexDigits[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Text that fails the UTF-8 check becomes {"hex": "..."}, two digits per byte, so the bytes 0xFF
// 0x41 are written as "ff41". toValue turns that form back into the same bytes. Any variant
// alternative that is not text, an integer or a real is written as null.
void appendValue(std::string& out, const db::Value& v) {
    if (const auto* s = std::get_if<std::string>(&v)) {
        if (text::isValidUtf8(*s)) {
            appendString(out, *s);
        } else {
            out += "{\"hex\": \"";
            for (char c : *s) {
                out += kHexDigits[static_cast<unsigned char>(c) >> 4];
                out += kHexDigits[static_cast<unsigned char>(c) & 0xF];
            }
            out += "\"}";
        }
    } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
        out += std::to_string(*i);
    } else if (const auto* d = std::get_if<double>(&v)) {
        if (std::isinf(*d)) {
            // JSON has no infinity. 1e999 is past the range of a double, so number() reads it back
            // as an infinity with the same sign.
            out += *d > 0 ? "1e999" : "-1e999";
        } else if (std::isnan(*d)) {
            // NaN cannot be carried in JSON, so it is written as null and reads back as Null, not
            // as a real.
            out += "null";
        } else {
            char buffer[64];
            // to_chars without a format gives the shortest text that reads back to the same
            // double, so 3.0 comes out as "3".
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, *d).ptr;
            std::string number(buffer, end);
            // A real stays a real when read back.
            if (number.find_first_of(".eE") == std::string::npos) number += ".0";
            out += number;
        }
    } else {
        out += "null";
    }
}

// `values` must have at least as many entries as `names`: the loop indexes it by the name's
// position.
void appendRow(std::string& out, const std::vector<std::string>& names, const std::vector<db::Value>& values) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        appendString(out, names[i]);
        out += ": ";
        appendValue(out, values[i]);
    }
}

// A parsed JSON value.
struct JsonMember;

// This is one node of the parse tree. Only the fields that match `kind` carry meaning, and nested
// values are owned by value through `items` and `members`.
struct Json {
    enum class Kind { Null, Bool, Int, Real, String, Array, Object } kind = Kind::Null;
    bool boolean = false;
    std::int64_t integer = 0;
    double real = 0;
    std::string string;
    std::vector<Json> items;
    std::vector<JsonMember> members;  // an object's members, in the order written
    // `at` is a byte offset, which fail() turns into a line and column for error messages about
    // this value.
    std::size_t at = 0;  // where the value starts in the text

    const Json* member(std::string_view name) const;
};

struct JsonMember {
    std::string key;
    Json value;
};

// Defined once both types are complete: a member holds a Json value.
const Json* Json::member(std::string_view name) const {
    // Names are compared ignoring case, and the first match in written order wins, so a later
    // duplicate key is never seen.
    for (const auto& [key, value] : members)
        if (text::equalsNoCase(key, name)) return &value;
    return nullptr;
}

class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    // document() must be the first call, since it sets the position past any byte order mark. It
    // then demands that only blanks follow the root value.
    Json document() {
        // A byte order mark is allowed before the text.
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF") m_at = 3;
        Json root = value(0);
        skipBlanks();
        if (m_at != m_text.size()) fail("there is more text after the end of the JSON value");
        return root;
    }

    [[noreturn]] void fail(const std::string& what, std::size_t at) const {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < at && i < m_text.size(); ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        throw Failure("The album file is not valid JSON at line " + std::to_string(line) + ", column " +
                      std::to_string(column) + ": " + what + ".");
    }
    [[noreturn]] void fail(const std::string& what) const { fail(what, m_at); }

private:
    void skipBlanks() {
        while (m_at < m_text.size() &&
               (m_text[m_at] == ' ' || m_text[m_at] == '\n' || m_text[m_at] == '\r' || m_text[m_at] == '\t'))
            ++m_at;
    }

    // Every token read goes through peek(), so blanks between tokens are skipped, and running out
    // of text is always reported as a cut-off file.
    char peek() {
        skipBlanks();
        if (m_at >= m_text.size()) fail("the file ends too early (it may be cut off)");
        return m_text[m_at];
    }

    void expect(char c) {
        if (peek() != c) fail(std::string("\"") + c + "\" was expected");
        ++m_at;
    }

    // `depth` rises by one for each array or object entered. Against the limit, a file with an
    // album list, an album, its pages, a page and a value reaches depth 5.
    Json value(int depth) {
        if (depth > kDepthLimit) fail("the values are nested too deeply");
        Json v;
        const char c = peek();
        v.at = m_at;
        if (c == '{') {
            v.kind = Json::Kind::Object;
            ++m_at;
            if (peek() == '}') {
                ++m_at;
                return v;
            }
            while (true) {
                if (peek() != '"') fail("a member name in quotes was expected");
                std::string key = string();
                expect(':');
                // Duplicate keys are kept in order. A trailing comma before "}" fails, because the
                // loop then wants a quoted name.
                v.members.push_back(JsonMember{std::move(key), value(depth + 1)});
                if (peek() == ',') {
                    ++m_at;
                    continue;
                }
                expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.kind = Json::Kind::Array;
            ++m_at;
            if (peek() == ']') {
                ++m_at;
                return v;
            }
            while (true) {
                v.items.push_back(value(depth + 1));
                if (peek() == ',') {
                    ++m_at;
                    continue;
                }
                expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.kind = Json::Kind::String;
            v.string = string();
            return v;
        }
        // word() matches only the exact lowercase byte sequence and does not check what follows
        // it. c is passed only for the number test.
        if (word("true")) {
            v.kind = Json::Kind::Bool;
            v.boolean = true;
            return v;
        }
        if (word("false")) {
            v.kind = Json::Kind::Bool;
            return v;
        }
        if (word("null")) return v;
        // A leading "+" or ".", or text such as NaN, falls through to the final failure.
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        fail("a value was expected");
    }

    bool word(std::string_view w) {
        if (m_text.substr(m_at, w.size()) != w) return false;
        m_at += w.size();
        return true;
    }

    // The JSON grammar is checked first: an optional minus, digits, an optional fraction and an
    // optional exponent. The scanned span is then converted. A leading zero such as "012" is
    // accepted by digits() and read as 12.
    Json number() {
        Json v;
        v.at = m_at;
        const std::size_t start = m_at;
        if (m_text[m_at] == '-') ++m_at;
        auto digits = [&] {
            const std::size_t from = m_at;
            while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') ++m_at;
            if (m_at == from) fail("a digit was expected");
        };
        digits();
        bool real = false;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            digits();
            real = true;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-')) ++m_at;
            digits();
            real = true;
        }
        const char* first = m_text.data() + start;
        const char* last = m_text.data() + m_at;
        if (!real) {
            v.kind = Json::Kind::Int;
            const auto [end, error] = std::from_chars(first, last, v.integer);
            // A whole number outside the int64 range makes from_chars fail here. It then drops
            // through and is read as a Real, so "9223372036854775808" becomes about 9.22e18.
            if (error == std::errc() && end == last) return v;
        }
        v.kind = Json::Kind::Real;
        const auto [end, error] = std::from_chars(first, last, v.real);
        if (error == std::errc::result_out_of_range) {
            // Beyond the range of a real: an infinity, as the writer writes one.
            v.real = *first == '-' ? -HUGE_VAL : HUGE_VAL;
        } else if (error != std::errc() || end != last) {
            fail("the number cannot be read", start);
        }
        return v;
    }

    // Returns -1 for a non-hex character so that hex4() can report the escape.
    static int hexValue(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    unsigned hex4() {
        if (m_at + 4 > m_text.size()) fail("the file ends too early (it may be cut off)");
        unsigned u = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_text[m_at++]);
            if (h < 0) fail("\\u must be followed by four hexadecimal digits");
            u = u * 16 + static_cast<unsigned>(h);
        }
        return u;
    }

    // Must be called with m_at on the opening quote. Failures that concern the whole string point
    // back at `start`.
    std::string string() {
        const std::size_t start = m_at;
        ++m_at;  // the opening quote
        std::string out;
        while (true) {
            if (m_at >= m_text.size()) fail("a text value is not closed (the file may be cut off)", start);
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                break;
            }
            // JSON forbids raw bytes below 0x20 inside strings; the writer always escapes them.
            if (static_cast<unsigned char>(c) < 0x20) fail("a control character stands unescaped in a text value");
            if (c != '\\') {
                // Plain characters are copied in one piece.
                std::size_t end = m_at;
                while (end < m_text.size() && m_text[end] != '"' && m_text[end] != '\\' &&
                       static_cast<unsigned char>(m_text[end]) >= 0x20)
                    ++end;
                out.append(m_text.substr(m_at, end - m_at));
                m_at = end;
                continue;
            }
            const std::size_t escape = m_at;
            if (++m_at >= m_text.size()) fail("a text value is not closed (the file may be cut off)", start);
            switch (m_text[m_at++]) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    if (cp >= 0xD800 && cp <= 0xDBFF && m_text.substr(m_at, 2) == "\\u") {
                        m_at += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF) fail("a surrogate pair is broken");
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                        fail("a surrogate pair is broken");
                    }
                    text::appendUtf8(out, cp);
                    break;
                }
                default: fail("an unknown escape follows \\", escape);
            }
        }
        // Raw bytes are copied without decoding, so the whole result is checked at the end.
        // Invalid bytes can only arrive through the {"hex": ...} form.
        if (!text::isValidUtf8(out)) fail("a text value is not UTF-8", start);
        return out;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

// The parser is only used to report failures at the value's position. A boolean becomes the
// integer 1 or 0, since values only hold text, integers, reals and null.
db::Value toValue(const Json& v, const Parser& parser, const std::string& column) {
    switch (v.kind) {
        case Json::Kind::Null: return std::monostate{};
        case Json::Kind::Bool: return std::int64_t{v.boolean ? 1 : 0};
        case Json::Kind::Int: return v.integer;
        case Json::Kind::Real: return v.real;
        case Json::Kind::String: return v.string;
        case Json::Kind::Object:
            // The hex form is accepted only when it has an even length and every pair is a hex
            // digit. For example, "4a" becomes the single byte 0x4A, while "4g" stops the loop
            // short, misses the size check and fails.
            if (const Json* hex = v.member("hex"); hex && hex->kind == Json::Kind::String && hex->string.size() % 2 == 0) {
                std::string bytes;
                for (std::size_t i = 0; i < hex->string.size(); i += 2) {
                    auto digit = [](char c) {
                        if (c >= '0' && c <= '9') return c - '0';
                        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
                        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
                        return -1;
                    };
                    const int high = digit(hex->string[i]), low = digit(hex->string[i + 1]);
                    if (high < 0 || low < 0) break;
                    bytes += static_cast<char>(high * 16 + low);
                }
                if (bytes.size() * 2 == hex->string.size()) return bytes;
            }
            break;
        case Json::Kind::Array: break;
    }
    parser.fail("the value of " + column + " is neither text, a number nor null", v.at);
}

// Columns the object lacks become Null, and members that are not listed columns, such as "pages",
// are ignored. The result always has one value per column, in the order of `names`.
std::vector<db::Value> toRow(const Json& object, const Parser& parser, const std::vector<std::string>& names) {
    std::vector<db::Value> values;
    values.reserve(names.size());
    for (const std::string& name : names) {
        const Json* v = object.member(name);
        values.push_back(v ? toValue(*v, parser, name) : db::Value{});
    }
    return values;
}

}  // namespace

// The reserve is only an estimate of about 320 bytes per page, which saves reallocations for large
// albums. Albums and pages each start on their own line, and a trailing newline ends the file.
std::string writeAlbumJson(const std::vector<ArchivedAlbum>& albums) {
    std::string out;
    std::size_t pages = 0;
    for (const auto& album : albums) pages += album.pages.size();
    out.reserve(pages * 320 + 256);
    out += "{\"format\": \"";
    out += kAlbumJsonFormat;
    out += "\", \"version\": " + std::to_string(kFormatVersion) + ", \"albums\": [";
    for (std::size_t a = 0; a < albums.size(); ++a) {
        out += a ? ",\n {" : "\n {";
        // Album columns come first. "pages" follows them as a last member of the same object, and
        // toRow ignores that member when it reads the columns back.
        appendRow(out, kAlbumColumns, albums[a].values);
        out += ", \"pages\": [";
        for (std::size_t p = 0; p < albums[a].pages.size(); ++p) {
            out += p ? ",\n  {" : "\n  {";
            appendRow(out, kPageColumns, albums[a].pages[p].values);
            out += '}';
        }
        out += "]}";
    }
    out += "\n]}\n";
    return out;
}

std::vector<ArchivedAlbum> readAlbumJson(std::string_view text) {
    Parser parser(text);
    const Json root = parser.document();
    // The format string is compared exactly, case included, while member names are matched
    // ignoring case.
    const Json* format = root.kind == Json::Kind::Object ? root.member("format") : nullptr;
    if (!format || format->kind != Json::Kind::String || format->string != kAlbumJsonFormat)
        throw Failure(std::string("The file is JSON but not Tessaly's album file: it has no \"format\": \"") +
                      kAlbumJsonFormat + "\".");
    const Json* version = root.member("version");
    // A missing version is accepted as the current one. A non-integer version shows as "?" in the
    // message.
    if (version && (version->kind != Json::Kind::Int || version->integer > kFormatVersion))
        throw Failure("The album file was written by a newer Tessaly (format version " +
                      (version->kind == Json::Kind::Int ? std::to_string(version->integer) : std::string("?")) +
                      "); this one reads version " + std::to_string(kFormatVersion) + ".");
    const Json* list = root.member("albums");
    // A missing or wrong "albums" member is reported at the root object's position.
    if (!list || list->kind != Json::Kind::Array) parser.fail("\"albums\" must be a list", root.at);

    std::vector<ArchivedAlbum> albums;
    albums.reserve(list->items.size());
    for (const Json& item : list->items) {
        if (item.kind != Json::Kind::Object) parser.fail("an album must be an object", item.at);
        ArchivedAlbum album;
        album.values = toRow(item, parser, kAlbumColumns);
        // An album without "pages" is kept with no pages.
        if (const Json* pages = item.member("pages")) {
            if (pages->kind != Json::Kind::Array) parser.fail("\"pages\" must be a list", pages->at);
            album.pages.reserve(pages->items.size());
            for (const Json& page : pages->items) {
                if (page.kind != Json::Kind::Object) parser.fail("a page must be an object", page.at);
                album.pages.push_back({toRow(page, parser, kPageColumns)});
            }
        }
        albums.push_back(std::move(album));
    }
    return albums;
}

}  // namespace tessaly
