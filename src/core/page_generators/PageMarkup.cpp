/*
 * Each escaper walks its text byte by byte, swaps a few ASCII characters for escaped forms and
 * copies every other byte. HtmlText and QueryValue clean the text with text::validUtf8 first.
 * ProgramFileSrc encodes only the folder, then passes the joined path through HtmlText.
 */
#include "page_generators/PageMarkup.h"

#include <filesystem>

#include "shared/Text.h"

namespace tessaly {

std::string HtmlText(std::string_view raw) {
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

std::string QueryValue(std::string_view raw) {
    const std::string value = text::validUtf8(raw);
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        switch (c) {
            // '%' is encoded as well, so a percent sign already in the value is not read as an
            // escape: "50% & up" becomes "50%25 %26 up".
            case '%': out += "%25"; break;
            case '&': out += "%26"; break;
            case '#': out += "%23"; break;
            case '+': out += "%2B"; break;
            default: out += c;
        }
    }
    return out;
}

std::string ProgramFileSrc(const std::string& folder, std::string_view subfolder, std::string_view file) {
    constexpr char sep = static_cast<char>(std::filesystem::path::preferred_separator);
    std::string path;
    for (char c : folder) {
        switch (c) {
            case '%': path += "%25"; break;
            case '#': path += "%23"; break;
            case '?': path += "%3F"; break;
            default: path += c;
        }
    }
    path += sep;
    path += subfolder;
    path += sep;
    path += file;
    // Example on Windows: folder "C:\A#1" with "Images" and "x.gif" gives "C:\A%231\Images\x.gif".
    return HtmlText(path);
}

}  // namespace tessaly
