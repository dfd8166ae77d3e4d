#include "gallery/GalleryPage.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "gallery/ImageSaveList.h"
#include "shared/Escape.h"
#include "shared/Failure.h"
#include "shared/MduGlobalProcedures.h"
#include "shared/ProgramFileAddress.h"
#include "shared/Text.h"

namespace tessaly {
namespace {

// The fixed markup of the page, piece by piece.
constexpr std::string_view kTitleBefore = "<B class=gbar></B>Showing ";
// " result" or " results" goes between the count and the rest.
constexpr std::string_view kTitleAfter =
    ". Click on thumbnail to view image details. <B class=gbar></B></TD>"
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

// The file size text as hundredths of a kilobyte, rounded half to even, with its sign.
struct Kilobytes {
    bool negative = false;
    std::uint64_t hundredths = 0;
};

Kilobytes parseKilobytes(std::string_view fileSizeText) {
    std::string_view digits = fileSizeText;
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) digits.remove_prefix(1);
    while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\t')) digits.remove_suffix(1);
    Kilobytes size;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        size.negative = digits[0] == '-';
        digits.remove_prefix(1);
        if (digits.empty())
            throw Failure("The file size of an image is not a number: \"" + std::string(fileSizeText) + "\".");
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
    size.hundredths = scaled / 256;
    const std::uint64_t rest = scaled % 256;
    if (rest > 128 || (rest == 128 && size.hundredths % 2 == 1)) ++size.hundredths;
    return size;
}

// Whether a file size text holds a size at all (the browser could tell it).
bool hasSize(std::string_view fileSizeText) {
    return fileSizeText.find_first_not_of(" \t") != std::string_view::npos;
}

// Room the shortest text of a size needs besides the separator.
constexpr std::size_t kKilobytesRoom = 24;

// Writes the shortest text of the size at `at` (room: kKilobytesRoom + the separator's length);
// returns the end.
char* writeKilobytes(char* at, Kilobytes size, std::string_view separator) {
    if (size.negative && size.hundredths != 0) *at++ = '-';
    at = std::to_chars(at, at + 20, size.hundredths / 100).ptr;
    const auto fraction = size.hundredths % 100;
    if (fraction == 0) return at;
    at = std::copy(separator.begin(), separator.end(), at);
    *at++ = static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) *at++ = static_cast<char>('0' + fraction % 10);
    return at;
}

// Cells are written into a small buffer that stays in the processor's cache and moved into the
// page in large blocks, so a page of many megabytes is written once, by block copies. Pieces of
// fixed length are copied with lengths the compiler knows.
class ChunkWriter {
public:
    explicit ChunkWriter(std::string& out) : m_out(out), m_buffer(kSize) {}

    // Makes room for `n` more characters.
    void room(std::size_t n) {
        if (m_used + n <= m_buffer.size()) return;
        flush();
        if (n > m_buffer.size()) m_buffer.resize(n);
    }
    void put(std::string_view text) {
        std::memcpy(m_buffer.data() + m_used, text.data(), text.size());
        m_used += text.size();
    }
    void putKilobytes(Kilobytes size, std::string_view separator) {
        char* at = m_buffer.data() + m_used;
        m_used += static_cast<std::size_t>(writeKilobytes(at, size, separator) - at);
    }
    void putNumber(std::int64_t value) {
        char* at = m_buffer.data() + m_used;
        m_used += static_cast<std::size_t>(std::to_chars(at, at + 20, value).ptr - at);
    }
    std::size_t used() const { return m_used; }
    void flush() {
        m_out.append(m_buffer.data(), m_used);
        m_used = 0;
    }

private:
    static constexpr std::size_t kSize = 64 * 1024;
    std::string& m_out;
    std::vector<char> m_buffer;
    std::size_t m_used = 0;
};

// Everything of a cell but the address (twice), the size text and the row markup around it.
constexpr std::size_t kCellFixed = kCellStart.size() + kInnerTarget.size() + kImageStart.size() + kImageSrc.size() +
                                   kImageAfterSrc.size() + kImageEnd.size() + kTimes.size() + kGap.size() +
                                   kCellEnd.size() + kRowStart.size() + kRowEnd.size() + 2 * 16 + 2 * 20;

void appendCell(ChunkWriter& out, HtmlElement& image, int column, std::string_view separator,
                std::vector<ImageEntry>* entries) {
    // The file size is read first: a size that is no number fails before the cell is begun. An
    // image without a size (a broken one) shows an empty size, which tells it from a small file.
    const std::string sizeText = image.fileSize();
    const bool sized = hasSize(sizeText);
    const Kilobytes size = sized ? parseKilobytes(sizeText) : Kilobytes{};
    std::string src = image.src();
    // The page is UTF-8: a stray byte from the document would let a browser guess otherwise (the
    // save list keeps the address as the document gave it).
    std::string valid;
    std::string_view srcValid = src;
    if (!text::isValidUtf8(src)) {
        valid = text::validUtf8(src);
        srcValid = valid;
    }
    const std::int32_t height = image.height();
    const std::int32_t width = image.width();

    // The address appears twice; an address that needs entities is written once and copied.
    std::string escaped;
    std::string_view srcText = srcValid;
    if (galleryAttributeNeedsReferences(srcValid)) {
        appendGalleryAttribute(escaped, srcValid);
        srcText = escaped;
    }
    const std::string heightAttribute = GetHeightAttribute(toInt16(height));
    const std::string widthAttribute = GetWidthAttribute(toInt16(width));

    out.room(kCellFixed + 2 * srcText.size() + kKilobytesRoom + separator.size());
    // The first and fourth column are edge cells; the middle two link with a quoted target.
    const bool edge = column == 1 || column == 4;
    if (column == 1) out.put(kRowStart);
    out.put(kCellStart);
    out.put(srcText);
    if (edge)
        out.put(kEdgeTarget);
    else
        out.put(kInnerTarget);
    out.put(kImageStart);
    out.put(heightAttribute);
    out.put(kImageSrc);
    out.put(srcText);
    out.put(kImageAfterSrc);
    out.put(widthAttribute);
    out.put(kImageEnd);
    out.putNumber(height);
    out.put(kTimes);
    out.putNumber(width);
    out.put(kGap);
    if (sized) out.putKilobytes(size, separator);
    out.put(kCellEnd);
    if (column == 4) out.put(kRowEnd);
    if (entries) entries->push_back(imageEntryOf(std::move(src), sizeText, width, height));
}

}  // namespace

std::string rewriteStylesheetReference(std::string_view headTemplate, std::string_view appPath) {
    return text::replaceAll(headTemplate, kGalleryStylesheet, programFileAddress(appPath, {kGalleryStylesheet}));
}

std::string kilobytesText(std::string_view fileSizeText, std::string_view decimalSeparator) {
    if (!hasSize(fileSizeText)) return {};
    std::string out(kKilobytesRoom + decimalSeparator.size(), '\0');
    out.resize(static_cast<std::size_t>(writeKilobytes(out.data(), parseKilobytes(fileSizeText), decimalSeparator) -
                                        out.data()));
    return out;
}

std::string attributeText(std::string_view value) {
    std::string out;
    appendGalleryAttribute(out, value);
    return out;
}

std::string localeDecimalSeparator() {
    const std::lconv* conv = std::localeconv();
    if (!conv || !conv->decimal_point || !*conv->decimal_point) return ".";
    return conv->decimal_point;
}

std::optional<std::string> buildGalleryPage(std::string_view head, ElementCollection& images,
                                            std::string_view decimalSeparator) {
    std::string out;
    if (!buildGalleryPageInto(head, images, decimalSeparator, out)) return std::nullopt;
    return out;
}

bool buildGalleryPageInto(std::string_view head, ElementCollection& images, std::string_view decimalSeparator,
                          std::string& out, std::vector<ImageEntry>* entries) {
    out.clear();
    if (entries) entries->clear();
    const std::int32_t length = images.length();
    if (length <= 0) return false;
    if (entries) entries->reserve(static_cast<std::size_t>(length));

    out.reserve(head.size() + kTitleAfter.size() + kClosingBlock.size() + 64);
    out.append(head);
    // The loop below either writes every image or throws, so the count is the collection's length.
    out.append(kTitleBefore);
    appendNumber(out, length);
    out.append(length == 1 ? " result" : " results");
    out.append(kTitleAfter);

    ChunkWriter cells(out);
    int column = 1;
    for (std::int32_t i = 0; i < length; ++i) {
        auto image = images.item(i);
        if (!image) throw Failure("Image " + std::to_string(i + 1) + " of the page could not be read.");
        appendCell(cells, *image, column, decimalSeparator, entries);
        column = column == 4 ? 1 : column + 1;
        // Once the first cell shows how long a cell is: room for the whole page, with a margin for
        // longer addresses, so the page is not copied again as it grows.
        if (i == 0) {
            const std::size_t cell = cells.used();
            out.reserve(out.size() + (cell + cell / 8 + 32) * static_cast<std::size_t>(length) + kClosingBlock.size());
        }
    }
    cells.flush();
    out.append(kClosingBlock);
    return true;
}

}  // namespace tessaly
