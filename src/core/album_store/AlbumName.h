#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tessaly {

// The most characters an album name may have when it is entered. Longer names (a page pasted by
// mistake, say) are refused with kAlbumNameTooLong; names stored before, by another program or an
// older file, are shown shortened (shortAlbumName) wherever they would flood a window or a page.
constexpr std::size_t kMaxAlbumNameChars = 1000;
constexpr const char* kAlbumNameTooLong =
    "This album name is longer than 1,000 characters, the most an album name can have. Enter a shorter "
    "name.";

// `name` cut to its first `maxChars` characters (whole UTF-8 characters) followed by an ellipsis (U+2026), or
// `name` itself when it is not longer.
std::string shortAlbumName(std::string_view name, std::size_t maxChars);

}  // namespace tessaly
