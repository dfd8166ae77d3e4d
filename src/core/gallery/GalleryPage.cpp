#include "gallery/GalleryPage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <limits>

#include "shared/Failure.h"
#include "shared/MduGlobalProcedures.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

// The fixed markup of the page, piece by piece.
constexpr std::string_view kTitleBefore = "<B class=gbar></B>Showing ";
constexpr std::string_view kTitleAfter =
    " results. Click on thumbnail to view image details. <B class=gbar></B></TD>"
    "<TD vAlign=top width=7><B class=\"rtop w\"><B class=\"gr r1 rr1\"></B><B class=\"gr r2 rr2\"></B>"
    "<B class=\"gr r3 rr3\"></B><B class=\"gr r4 rr4\"></B></B></TD></TR></TBODY></TABLE>"
    "<TABLE class=rbox cellSpacing=0 cellPadding=1 width=\"100%\" border=0><TBODY><TR>"
    "<TD class=inside width=\"100%\">"
    "<TABLE cellSpacing=0 cellPadding=0 width=\"100%\" border=0><TBODY><TR class=yl height=8><TD></TD></TR>"
    "<TR><TD class=mf vAlign=top align=left>&nbsp;</TD></TR></TBODY></TABLE></TD></TR>"
    "<TR class=yl><TD><TABLE class=yl cellSpacing=8 cellPadding=0 width=\"100%\" border=0><TBODY>";

constexpr std::string_view kRowStart = "<TR align=middle>";
constexpr std::string_view kRowEnd = "</TR>";

constexpr std::string_view kCellStart =
    "<TD width=\"25%\"><DIV><B class=\"rtop tr\"><B class=\"r1 gr\"></B><B class=\"r2 w\"></B>"
    "<B class=\"r3 w\"></B><B class=\"r4 w\"></B></B>"
    "<TABLE class=\"rbox w\" cellSpacing=0 cellPadding=0 width=\"100%\" border=0><TBODY><TR>"
    "<TD vAlign=center align=middle height=138><A href=\"";
// The first and fourth column link without quotes; the middle two quote the target and add a blank.
constexpr std::string_view kEdgeTarget = "\" target=_blank>";
constexpr std::string_view kInnerTarget = "\" target=\"_blank\"> ";
constexpr std::string_view kImageStart = "<IMG ";
constexpr std::string_view kImageSrc = " alt=\"Click to view image details\" hspace=8 src=\"";
constexpr std::string_view kImageAfterSrc = "\" ";
constexpr std::string_view kImageEnd =
    "    border=0></A> </TD></TR><TR><TD class=mf vAlign=center align=middle height=18>";
constexpr std::string_view kTimes = "&nbsp;x&nbsp;";
constexpr std::string_view kGap = "&nbsp;&nbsp;";
constexpr std::string_view kCellEnd =
    "&nbsp;kb</TD></TR></TBODY></TABLE><B class=\"rbottom tr\"><B class=\"r4 w\"></B><B class=\"r3 w\"></B>"
    "<B class=\"r2 w\"></B><B class=\"r1 gr\"></B></B></DIV></TD>";

constexpr std::string_view kClosingBlock =
    "</TBODY></TABLE></TD></TR><TR class=yl height=8><TD></TD></TR></TBODY></TABLE><B class=\"rbottom w\">"
    "<B class=\"r4 yl\"></B><B class=\"r3 yl\"></B><B class=\"r2 yl\"></B><B class=\"r1 gr\"></B></B></DIV></TD>"
    "</TR></TBODY></TABLE></P></BODY></HTML>";

// More digits than any file can have; the arithmetic below stays inside 64 bits.
constexpr std::size_t kMaxSizeDigits = 17;

void appendNumber(std::string& out, std::int64_t value) {
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, value).ptr;
    out.append(buf, end);
}

// The size attributes take a 16-bit value; a larger picture gets the capped attribute (the cap is
// far below the 16-bit limit) rather than failing the whole page.
std::int16_t toInt16(std::int32_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int32_t>(value, std::numeric_limits<std::int16_t>::min(),
                                                               std::numeric_limits<std::int16_t>::max()));
}

bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Whether the ampersand at `at` could be read as the start of a character reference inside an
// attribute value. "&name=" is how query strings look and is never read as one.
bool ampersandNeedsEscape(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    if (i >= s.size()) return false;
    if (s[i] == '#') return true;
    std::size_t end = i;
    while (end < s.size() && isAlnum(s[end])) ++end;
    if (end == i) return false;
    return end >= s.size() || s[end] != '=';
}

// The characters that may need an entity; most addresses have none and are written as they are.
constexpr std::array<bool, 256> kMarkupChar = [] {
    std::array<bool, 256> table{};
    for (unsigned char c : {'"', '&', '<', '>'}) table[c] = true;
    return table;
}();

bool needsEntities(std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (kMarkupChar[static_cast<unsigned char>(c)] && (c != '&' || ampersandNeedsEscape(value, i))) return true;
    }
    return false;
}

void appendAttribute(std::string& out, std::string_view value) {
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

void appendKilobytes(std::string& out, std::string_view fileSizeText, std::string_view separator) {
    const std::string_view blanks = " \t";
    std::string_view digits = fileSizeText;
    const auto first = digits.find_first_not_of(blanks);
    digits = first == std::string_view::npos ? std::string_view() : digits.substr(first);
    digits = digits.substr(0, digits.find_last_not_of(blanks) + 1);
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
        if (digits.empty()) throw Failure("The file size of an image is not a number: \"" + std::string(fileSizeText) + "\".");
    }
    std::uint64_t bytes = 0;
    for (char c : digits)
        if (c < '0' || c > '9')
            throw Failure("The file size of an image is not a number: \"" + std::string(fileSizeText) + "\".");
    if (digits.size() > kMaxSizeDigits)
        throw Failure("The file size of an image is too large: \"" + std::string(fileSizeText) + "\".");
    for (char c : digits) bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');

    // Hundredths of a kilobyte: bytes * 100 / 1024 = bytes * 25 / 256, exact in integers, so the
    // half-to-even rule sees true halves (640 bytes are exactly 62.5 hundredths and give 0.62).
    const std::uint64_t scaled = bytes * 25;
    std::uint64_t hundredths = scaled / 256;
    const std::uint64_t rest = scaled % 256;
    if (rest > 128 || (rest == 128 && hundredths % 2 == 1)) ++hundredths;

    if (negative && hundredths != 0) out += '-';
    appendNumber(out, static_cast<std::int64_t>(hundredths / 100));
    const auto fraction = hundredths % 100;
    if (fraction == 0) return;
    out.append(separator);
    out += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) out += static_cast<char>('0' + fraction % 10);
}

void appendCell(std::string& out, HtmlElement& image, bool edge, std::string_view separator) {
    // The file size is read first: a size that is no number fails before the cell is begun.
    std::string size;
    appendKilobytes(size, image.fileSize(), separator);
    const std::string src = image.src();
    const std::int32_t height = image.height();
    const std::int32_t width = image.width();

    // The address appears twice; an address that needs entities is written once and copied.
    std::string escaped;
    std::string_view srcText = src;
    if (needsEntities(src)) {
        appendAttribute(escaped, src);
        srcText = escaped;
    }

    out.append(kCellStart);
    out.append(srcText);
    out.append(edge ? kEdgeTarget : kInnerTarget);
    out.append(kImageStart);
    out.append(GetHeightAttribute(toInt16(height)));
    out.append(kImageSrc);
    out.append(srcText);
    out.append(kImageAfterSrc);
    out.append(GetWidthAttribute(toInt16(width)));
    out.append(kImageEnd);
    appendNumber(out, height);
    out.append(kTimes);
    appendNumber(out, width);
    out.append(kGap);
    out.append(size);
    out.append(kCellEnd);
}

}  // namespace

std::string RewriteStylesheetReference(std::string_view headTemplate, std::string_view appPath) {
    std::string path;
    appendAttribute(path, std::string(appPath) + "/" + kGalleryStylesheet);
    return text::replaceAll(headTemplate, kGalleryStylesheet, path);
}

std::string KilobytesText(std::string_view fileSizeText, std::string_view decimalSeparator) {
    std::string out;
    appendKilobytes(out, fileSizeText, decimalSeparator);
    return out;
}

std::string AttributeText(std::string_view value) {
    std::string out;
    appendAttribute(out, value);
    return out;
}

std::string LocaleDecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    if (!conv || !conv->decimal_point || !*conv->decimal_point) return ".";
    return conv->decimal_point;
}

std::optional<std::string> BuildGalleryPage(std::string_view head, ElementCollection& images,
                                            std::string_view decimalSeparator) {
    const std::int32_t length = images.length();
    if (length <= 0) return std::nullopt;

    std::string out;
    out.reserve(head.size() + kTitleAfter.size() + kClosingBlock.size() + 64);
    out.append(head);
    // The loop below either writes every image or throws, so the count is the collection's length.
    out.append(kTitleBefore);
    appendNumber(out, length);
    out.append(kTitleAfter);

    int column = 1;
    for (std::int32_t i = 0; i < length; ++i) {
        const std::size_t cellStart = out.size();
        auto image = images.item(i);
        if (!image) throw Failure("Image " + std::to_string(i + 1) + " of the page could not be read.");
        switch (column) {
            case 1:
                out.append(kRowStart);
                appendCell(out, *image, true, decimalSeparator);
                column = 2;
                break;
            case 2:
            case 3:
                appendCell(out, *image, false, decimalSeparator);
                ++column;
                break;
            default:
                appendCell(out, *image, true, decimalSeparator);
                out.append(kRowEnd);
                column = 1;
                break;
        }
        // One page in one buffer: once the first cell shows how long a cell is, room for the rest
        // with a margin for longer addresses, so the page is not copied again as it grows.
        if (i == 0) {
            const std::size_t cell = out.size() - cellStart;
            out.reserve(out.size() + (cell + cell / 8 + 32) * static_cast<std::size_t>(length - 1) + kClosingBlock.size());
        }
    }
    out.append(kClosingBlock);
    return out;
}

}  // namespace tessaly
