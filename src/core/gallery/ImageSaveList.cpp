/*
 * Turns a page's image elements into save-list entries and supports the list built from them. It
 * sorts addresses into image types, filters and counts entries, decodes data: addresses and
 * derives file and folder names. readImageEntries and the gallery page builder both make entries
 * through imageEntryOf, so both read sizes by the same rule. filterImages returns positions into
 * the entry vector rather than copies. The file and folder name helpers share cleanName,
 * isReservedName and cutUtf8, and file names also use splitName, so their names are cleaned and
 * cut in the same way.
 */
#include "gallery/ImageSaveList.h"
#include "shared/Text.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <unordered_set>

namespace tessaly {
namespace {

// ASCII-only lowering that ignores the C locale, so bytes of UTF-8 sequences (0x80 and above) pass
// through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowerCase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), lower);
    return s;
}

// Only the prefix's length is compared, so "DATA:image/png" starts with "data:" and "dat" does
// not.
bool startsWithNoCase(const std::string& s, const std::string& prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != lower(prefix[i])) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A "%" is decoded only when two hex digits follow it inside the string; "%4g" or a final "%2"
// stays literal. Decoded bytes can be control characters, "/" or invalid UTF-8, which cleanName
// replaces afterwards ("%2F" ends up as "_").
std::string percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const int hi = hexValue(s[i + 1]);
            const int lo = hexValue(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

// The media type of a data: address, lower case, parameters left out.
std::string dataMediaType(const std::string& address) {
    // Precondition: the caller has already matched "data:", so the media type starts at index 5.
    // Example: "data:image/PNG;base64,..." gives "image/png".
    const std::size_t start = 5;  // after "data:"
    std::size_t end = address.find_first_of(";,", start);
    if (end == std::string::npos) end = address.size();
    std::string type = lowerCase(address.substr(start, end - start));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    while (!type.empty() && type.front() == ' ') type.erase(type.begin());
    return type;
}

// The last part of an address's path, query and fragment left out, still percent-encoded.
std::string lastPathPart(const std::string& address) {
    std::string rest = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        const std::size_t pathStart = rest.find('/', scheme + 3);
        rest = pathStart == std::string::npos ? std::string() : rest.substr(pathStart);
    }
    const std::size_t slash = rest.find_last_of('/');
    return slash == std::string::npos ? rest : rest.substr(slash + 1);
}

std::string extensionOf(const std::string& name) {
    const std::size_t dot = name.find_last_of('.');
    // A name whose only dot is its first character, such as ".png", has no extension. The result
    // is lowered so "JPG" matches "jpg".
    if (dot == std::string::npos || dot == 0) return {};
    return lowerCase(name.substr(dot + 1));
}

// Exact match on an already lowered type without parameters; anything else, "image/avif" included,
// is Other.
ImageType typeFromMediaType(const std::string& type) {
    if (type == "image/jpeg" || type == "image/jpg" || type == "image/pjpeg") return ImageType::Jpeg;
    if (type == "image/png" || type == "image/apng") return ImageType::Png;
    if (type == "image/gif") return ImageType::Gif;
    if (type == "image/webp") return ImageType::WebP;
    if (type == "image/svg+xml") return ImageType::Svg;
    return ImageType::Other;
}

ImageType typeFromExtension(const std::string& ext) {
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif" || ext == "pjpeg") return ImageType::Jpeg;
    if (ext == "png" || ext == "apng") return ImageType::Png;
    if (ext == "gif") return ImageType::Gif;
    if (ext == "webp") return ImageType::WebP;
    if (ext == "svg" || ext == "svgz") return ImageType::Svg;
    return ImageType::Other;
}

// Length of the UTF-8 sequence starting at s[i], or 0 when the bytes there are not valid UTF-8.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    // The lead byte fixes the length: 110xxxxx two, 1110xxxx three, 11110xxx four. A lone
    // continuation byte or 0xF8 and above gives 0, and the payload bits are gathered so the range
    // checks below can run.
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    std::uint32_t cp = 0;
    if (b < 0x80) return 1;
    if ((b & 0xE0) == 0xC0) n = 2, cp = b & 0x1F;
    else if ((b & 0xF0) == 0xE0) n = 3, cp = b & 0x0F;
    else if ((b & 0xF8) == 0xF0) n = 4, cp = b & 0x07;
    else return 0;
    // A sequence cut off by the end of the string is invalid rather than read past it.
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not valid.
    if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

// The name with path separators, control characters and bytes that are not UTF-8 replaced by
// "_", leading dots and blanks and trailing dots and blanks removed.
std::string cleanName(const std::string& raw) {
    // Each invalid byte becomes its own "_", so "\xFF\xFE" gives "__", while a valid multi-byte
    // character is copied whole.
    std::string out;
    out.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size();) {
        const std::size_t n = utf8Length(raw, i);
        if (n == 0) {
            out.push_back('_');
            ++i;
            continue;
        }
        if (n == 1) {
            const auto c = static_cast<unsigned char>(raw[i]);
            out.push_back((c < 0x20 || c == 0x7F || c == '/' || c == '\\') ? '_' : raw[i]);
        } else {
            // C1 control characters (U+0080..U+009F) are two bytes: C2 80..C2 9F.
            const bool c1 = n == 2 && static_cast<unsigned char>(raw[i]) == 0xC2 &&
                            static_cast<unsigned char>(raw[i + 1]) < 0xA0;
            if (c1) out.push_back('_');
            else out.append(raw, i, n);
        }
        i += n;
    }
    // Trimming runs after replacement: "..\x01 a." becomes ".._ a." and then "_ a". A name of only
    // dots and blanks comes out empty, and callers replace that with a fallback.
    std::size_t first = 0;
    while (first < out.size() && (out[first] == '.' || out[first] == ' ')) ++first;
    std::size_t last = out.size();
    while (last > first && (out[last - 1] == '.' || out[last - 1] == ' ')) --last;
    return out.substr(first, last - first);
}

// Device names that some file systems refuse or treat specially, whatever the extension.
bool isReservedName(const std::string& name) {
    // Only the part before the first dot counts, lowered and without trailing blanks, so "NUL
    // .txt" and "com1.png" are reserved but "com10" is not.
    std::string stem = lowerCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::array<const char*, 4> plain = {"con", "prn", "aux", "nul"};
    for (const char* p : plain)
        if (stem == p) return true;
    if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && stem[3] >= '0' &&
        stem[3] <= '9')
        return true;
    return stem == "conin$" || stem == "conout$";
}

// At most `maxBytes` bytes of `s`, cut before a UTF-8 sequence.
std::string cutUtf8(const std::string& s, std::size_t maxBytes) {
    // s[end] is the first byte dropped; stepping back over continuation bytes lands on a lead
    // byte. Example: "aé" (61 C3 A9) cut to 2 bytes steps back from A9 to C3 and returns "a".
    if (s.size() <= maxBytes) return s;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
    return s.substr(0, end);
}

// The extension keeps its dot, so stem + ext rebuilds the name: "a.b.jpg" gives "a.b" and ".jpg",
// and ".jpg" alone stays all stem.
void splitName(const std::string& name, std::string& stem, std::string& ext) {
    const std::size_t dot = name.find_last_of('.');
    // An extension of more than 16 bytes is taken as part of the name.
    if (dot == std::string::npos || dot == 0 || name.size() - dot > 17) {
        stem = name;
        ext.clear();
    } else {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
}

// "%.1f" follows the C numeric locale, so the decimal mark can differ from ".".
std::string oneDecimal(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", v);
    return buf;
}

// Accepts both the standard and the URL-safe alphabet and skips whitespace. Any data character
// after "=" fails, and leftover bits that do not fill a byte are dropped. Example: "TQ==" takes 19
// then 16, acc = 1232 with 12 bits, and emits (1232 >> 4) & 0xFF = 77, "M".
bool decodeBase64(const std::string& in, std::string& out) {
    out.clear();
    std::uint32_t acc = 0;
    int bits = 0;
    bool padding = false;
    for (char c : in) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+' || c == '-') v = 62;
        else if (c == '/' || c == '_') v = 63;
        else if (c == '=') {
            padding = true;
            continue;
        } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        else
            return false;
        if (padding) return false;
        // Only the low bits of acc are ever read, because bits falls below 8 after each output;
        // bits shifted out of the 32 are never needed.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

}  // namespace

const char* imageTypeName(ImageType type) {
    switch (type) {
        case ImageType::Jpeg: return "JPEG";
        case ImageType::Png: return "PNG";
        case ImageType::Gif: return "GIF";
        case ImageType::WebP: return "WebP";
        case ImageType::Svg: return "SVG";
        // Other leaves the switch so the function returns even for a value outside the enum.
        case ImageType::Other: break;
    }
    return "Other";
}

ImageType imageTypeOf(const std::string& address) {
    if (startsWithNoCase(address, "data:")) return typeFromMediaType(dataMediaType(address));
    return typeFromExtension(extensionOf(percentDecode(lastPathPart(address))));
}

// Keeps the entries' order. The types flags are indexed by the ImageType value, and the text test
// lowers only the address side because needle is already lowered.
std::vector<std::size_t> filterImages(const std::vector<ImageEntry>& images, const ImageFilter& filter) {
    std::vector<std::size_t> shown;
    shown.reserve(images.size());
    std::unordered_set<std::string> seen;
    const std::string needle = lowerCase(filter.contains);
    for (std::size_t i = 0; i < images.size(); ++i) {
        const ImageEntry& image = images[i];
        if (image.width < filter.minWidth || image.height < filter.minHeight) continue;
        if (!filter.types[static_cast<int>(imageTypeOf(image.address))]) continue;
        if (!needle.empty()) {
            const auto hit = std::search(image.address.begin(), image.address.end(), needle.begin(), needle.end(),
                                         [](char a, char b) { return lower(a) == b; });
            if (hit == image.address.end()) continue;
        }
        // Addresses are recorded only for entries that passed every other test, so the first
        // passing copy is shown and later identical addresses (compared case-sensitively) are
        // skipped.
        if (filter.hideDuplicates && !seen.insert(image.address).second) continue;
        shown.push_back(i);
    }
    return shown;
}

std::string sizeText(std::int64_t bytes) {
    if (bytes < 0) bytes = 0;
    if (bytes < 1000) return text::groupedNumber(static_cast<std::uint64_t>(bytes)) + (bytes == 1 ? " byte" : " bytes");
    const double v = static_cast<double>(bytes);
    if (bytes < 999950) return oneDecimal(v / 1e3) + " KB";
    if (bytes < 999950000) return oneDecimal(v / 1e6) + " MB";
    return oneDecimal(v / 1e9) + " GB";
}

// Example: (3, 10, 1, 2500) gives "3 of 10 shown, 1 selected, 2.5 KB".
std::string countsLine(std::size_t shown, std::size_t total, std::size_t selected, std::int64_t selectedBytes) {
    return text::groupedNumber(shown) + " of " + text::groupedNumber(total) + " shown, " + text::groupedNumber(selected) +
           " selected, " + sizeText(selectedBytes);
}

// Only http, https and data addresses give true, in any letter case; every other scheme gives
// false.
bool isFetchableAddress(const std::string& address) {
    return startsWithNoCase(address, "http://") || startsWithNoCase(address, "https://") ||
           startsWithNoCase(address, "data:");
}

// Fails without the "data:" prefix, without a comma, or on bad base64. Base64 counts only when
// ";base64" ends the header. The payload is percent-decoded before base64. Example: "data:,A%20B"
// gives "text/plain" and "A B".
bool decodeDataAddress(const std::string& address, std::string& mediaType, std::string& bytes) {
    if (!startsWithNoCase(address, "data:")) return false;
    const std::size_t comma = address.find(',');
    if (comma == std::string::npos) return false;
    const std::string header = lowerCase(address.substr(5, comma - 5));
    mediaType = dataMediaType(address.substr(0, comma));
    if (mediaType.empty()) mediaType = "text/plain";
    const std::string payload = address.substr(comma + 1);
    const bool base64 = header.size() >= 7 && header.compare(header.size() - 7, 7, ";base64") == 0;
    if (base64) return decodeBase64(percentDecode(payload), bytes);
    bytes = percentDecode(payload);
    return true;
}

// Parameters after ";" are dropped and the rest lowered: "image/PNG; charset=x" gives ".png".
// Unknown types give empty text, and the name then stays without an extension.
std::string extensionForMediaType(const std::string& mediaType) {
    const std::string type = lowerCase(mediaType.substr(0, mediaType.find(';')));
    switch (typeFromMediaType(type)) {
        case ImageType::Jpeg: return ".jpg";
        case ImageType::Png: return ".png";
        case ImageType::Gif: return ".gif";
        case ImageType::WebP: return ".webp";
        case ImageType::Svg: return ".svg";
        case ImageType::Other: break;
    }
    if (type == "image/avif") return ".avif";
    if (type == "image/bmp") return ".bmp";
    if (type == "image/x-icon" || type == "image/vnd.microsoft.icon") return ".ico";
    if (type == "image/tiff") return ".tiff";
    return {};
}

std::string safeFileName(const std::string& address, const std::string& mediaType) {
    const bool data = startsWithNoCase(address, "data:");
    std::string name = data ? std::string() : cleanName(percentDecode(lastPathPart(address)));
    const std::string type = data ? dataMediaType(address) : mediaType;
    if (name.empty()) name = kFallbackImageName;
    if (isReservedName(name)) name = "_" + name;
    std::string stem, ext;
    splitName(name, stem, ext);
    if (ext.empty()) ext = extensionForMediaType(type);
    if (stem.size() + ext.size() > kMaxFileNameBytes) {
        stem = cutUtf8(stem, kMaxFileNameBytes - ext.size());
        // A cut can leave a trailing dot or blank.
        while (!stem.empty() && (stem.back() == '.' || stem.back() == ' ')) stem.pop_back();
    }
    // A stem emptied by cutting and trimming falls back like an empty name.
    if (stem.empty()) stem = kFallbackImageName;
    return stem + ext;
}

// A title is cut as a whole, with no extension kept apart; an empty result becomes "Page".
std::string safeFolderName(const std::string& title) {
    std::string name = cleanName(title);
    if (isReservedName(name)) name = "_" + name;
    name = cutUtf8(name, kMaxFileNameBytes);
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name.empty() ? std::string("Page") : name;
}

// Tries "cat (2).jpg", "cat (3).jpg" and so on. The loop ends only when `exists` reports a free
// name.
std::string uniqueFileName(const std::string& name, const std::function<bool(const std::string&)>& exists) {
    if (!exists(name)) return name;
    std::string stem, ext;
    splitName(name, stem, ext);
    for (std::uint64_t n = 2;; ++n) {
        std::string candidate = stem + " (" + std::to_string(n) + ")" + ext;
        if (!exists(candidate)) return candidate;
    }
}

// Example: (1, 500, "Pics", 2, true) gives "Saved 1 image (500 bytes) to Pics; 2 could not be
// fetched; stopped".
std::string saveSummary(std::size_t saved, std::int64_t bytes, const std::string& folder, std::size_t failed,
                        bool cancelled) {
    std::string text = "Saved " + text::groupedNumber(saved) + (saved == 1 ? " image (" : " images (") + sizeText(bytes) +
                       ") to " + folder;
    if (failed > 0) text += "; " + text::groupedNumber(failed) + " could not be fetched";
    if (cancelled) text += "; stopped";
    return text;
}

// Length and items come from the snapshot the collection returns, not from the collection itself.
std::vector<ImageEntry> readImageEntries(ElementCollection& images) {
    const auto read = images.snapshot();
    const std::int32_t count = read->length();
    std::vector<ImageEntry> entries;
    entries.reserve(count > 0 ? static_cast<std::size_t>(count) : 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto element = read->item(i);
        std::string address = element->src();
        const std::string size = element->fileSize();
        // Width is read into a local so it is read before height. Reads inside one argument list
        // have no fixed order.
        const std::int32_t width = element->width();
        entries.push_back(imageEntryOf(std::move(address), size, width, element->height()));
    }
    return entries;
}

// Bytes are set only for 1 to 18 plain digits, which always fit in 64 bits. A blank, sign or any
// other character leaves bytes at ImageEntry's default, so " 2048" sets nothing, unlike
// parseKilobytes, which trims.
ImageEntry imageEntryOf(std::string address, std::string_view fileSize, std::int32_t width, std::int32_t height) {
    ImageEntry entry;
    entry.address = std::move(address);
    if (!fileSize.empty() && fileSize.size() < 19 &&
        std::all_of(fileSize.begin(), fileSize.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        std::int64_t bytes = 0;
        for (char c : fileSize) bytes = bytes * 10 + (c - '0');
        entry.bytes = bytes;
    }
    entry.width = width;
    entry.height = height;
    return entry;
}

}  // namespace tessaly
