#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser_host/BrowserHost.h"
#include "shared/Translatable.h"

// The gallery page: a head template, a title bar with the number of images, a table of thumbnail
// boxes four to a row, and a closing block. Both gallery builders of the preview window write it
// through GalleryPageBuilder, so the same document always gives the same text.

namespace tessaly {

struct ImageEntry;

constexpr const char* kGalleryStylesheet = "ps.css";
constexpr const char* kNoPreviewMessage = "Sorry,Image Preview cannot be created.";
constexpr const char* kNoImagesMessage = TESSALY_TR_NOOP("Messages", "No Images are found.");

// The head template with every "ps.css" (exact, case-sensitive) replaced by the stylesheet in the
// program folder: `appPath` + "/" + "ps.css" as programFileAddress writes it. The written page is
// based on a file address, so the browser that shows it loads the stylesheet from that path.
std::string rewriteStylesheetReference(std::string_view headTemplate, std::string_view appPath);

// The file size in kilobytes, rounded to two decimals with an exact half going to the even
// neighbour, as the shortest decimal text with `decimalSeparator` ("12345" gives 12.06, "640"
// gives 0.62, "51200" gives 50). `fileSizeText` is decimal bytes; empty text (a broken image, or
// one whose size the browser could not tell) gives empty text, not 0. Throws Failure for any
// other text that is not a whole number.
std::string kilobytesText(std::string_view fileSizeText, std::string_view decimalSeparator);

// Text for an attribute value between double quotes: the characters that could end the value or
// open markup (" < >) become entities, and so does an ampersand that would start a character
// reference. Ordinary addresses, query strings with "&name=" included, come out unchanged.
std::string attributeText(std::string_view value);

// The decimal separator of the person's locale (the C library's numeric locale); "." when unset.
std::string localeDecimalSeparator();

// The page for the images of `images` after `head` (the template with its stylesheet reference
// already rewritten), or nothing when the collection holds no image. The length is read once and
// the images are read in order, index 0 first, each one's file size before anything else of it.
// A read that fails or a file size that is not a number throws Failure and no page comes out.
// The text grows in one buffer; the column counter starts at 1 for every page.
std::optional<std::string> buildGalleryPage(std::string_view head, ElementCollection& images,
                                            std::string_view decimalSeparator);

// The same page written into `out`, whose earlier text it replaces and whose memory it reuses:
// a builder that keeps one buffer from page to page writes even a page of many megabytes into
// memory the process already has, instead of asking the system for fresh pages each time.
// Returns false (and leaves `out` empty) when the collection holds no image. After a failure
// `out` holds part of a page.
// When `entries` is given, it receives every image as the save list keeps it (imageEntryOf), read
// in the same pass as the page.
bool buildGalleryPageInto(std::string_view head, ElementCollection& images, std::string_view decimalSeparator,
                          std::string& out, std::vector<ImageEntry>* entries = nullptr);

}  // namespace tessaly
