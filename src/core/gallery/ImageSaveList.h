#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_host/BrowserHost.h"

// The rules behind saving the pictures of a page: what each image is, which are shown under the
// person's filters, what the counts line says, which addresses may be fetched and which file
// name each saved image gets.

namespace tessaly {

// One image of a page as the save list shows it.
struct ImageEntry {
    std::string address;
    // The file size in bytes; -1 when the browser could not tell.
    std::int64_t bytes = -1;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

enum class ImageType { Jpeg = 0, Png, Gif, WebP, Svg, Other };
constexpr int kImageTypeCount = 6;

// "JPEG", "PNG", "GIF", "WebP", "SVG", "Other"
const char* imageTypeName(ImageType type);
// The type from the media type of a data: address, else from the extension of the address's last
// path part (query and fragment left out), else Other.
ImageType imageTypeOf(const std::string& address);

// What the person narrows the list with. An empty `contains` matches every address; the text is
// compared without regard to letter case.
struct ImageFilter {
    std::int32_t minWidth = 0;
    std::int32_t minHeight = 0;
    // Indexed by ImageType.
    bool types[kImageTypeCount] = {true, true, true, true, true, true};
    std::string contains;
    // Shows only the first image of each address.
    bool hideDuplicates = false;
};

// The positions in `images` that the filter shows, in page order.
std::vector<std::size_t> filterImages(const std::vector<ImageEntry>& images, const ImageFilter& filter);

// "312 of 1,024 shown, 40 selected, 18.4 MB"
std::string countsLine(std::size_t shown, std::size_t total, std::size_t selected, std::int64_t selectedBytes);
// 18.4 MB, 512 KB, 300 bytes (decimal units, one decimal place above bytes).
std::string sizeText(std::int64_t bytes);

// Only http, https and data addresses are fetched (the scheme in any letter case).
bool isFetchableAddress(const std::string& address);

// A data: address decoded: its media type (lower case, "text/plain" when none) and its bytes.
// False when the address is not a well-formed data: address.
bool decodeDataAddress(const std::string& address, std::string& mediaType, std::string& bytes);

// The extension (".jpg") for an image media type, empty when unknown.
std::string extensionForMediaType(const std::string& mediaType);

// The file name an image is saved under, made from its address: the last path part,
// percent-decoded, with everything that could leave the folder, hide the file or trouble the
// file system taken out; an extension from `mediaType` (or from the data: address) when it has
// none; kFallbackImageName when nothing is left. At most kMaxFileNameBytes bytes of UTF-8, cut
// on a character boundary with the extension kept.
constexpr const char* kFallbackImageName = "image";
constexpr std::size_t kMaxFileNameBytes = 200;
std::string safeFileName(const std::string& address, const std::string& mediaType = {});

// A folder name made from a page title by the same rules (no extension added); "Page" when empty.
std::string safeFolderName(const std::string& title);

// `name` when no file of that name exists, else "stem (2).ext", "stem (3).ext", ...: the first
// that `exists` says is free.
std::string uniqueFileName(const std::string& name, const std::function<bool(const std::string&)>& exists);

// "Saved 40 images (18.4 MB) to FOLDER", then "; 2 could not be fetched" when some failed, and
// "; stopped" when the person cancelled.
std::string saveSummary(std::size_t saved, std::int64_t bytes, const std::string& folder, std::size_t failed,
                        bool cancelled = false);

// The images of a page's image collection, read once, in document order.
std::vector<ImageEntry> readImageEntries(ElementCollection& images);
// One image as the list keeps it; `fileSize` is the browser's size text, decimal bytes (any other
// text is a size the browser could not tell).
ImageEntry imageEntryOf(std::string address, std::string_view fileSize, std::int32_t width, std::int32_t height);

}  // namespace tessaly
