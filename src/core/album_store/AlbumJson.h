#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "album_store/AlbumArchive.h"

// Tessaly's own album file: JSON with every column of every album and page, so that albums come
// back exactly as they were written.
//
//   {"format": "Tessaly albums", "version": 1, "albums": [
//    {"ID": 1, "Description": "Travel", "Status": "E", "is_video": 0, ..., "pages": [
//     {"ID": 1, "Description": "https://example.org/", "Url_Description": "example.org/", ...}
//    ]}
//   ]}
//
// A value is written as the store holds it: Null as null, whole numbers and reals as numbers,
// text as a string. Text that is not well-formed UTF-8 (JSON strings cannot carry such bytes) is
// written as {"hex": "..."}, its bytes in hexadecimal. One page a line.

namespace tessaly {

constexpr const char* kAlbumJsonFormat = "Tessaly albums";

std::string writeAlbumJson(const std::vector<ArchivedAlbum>& albums);

// Reads a file written by writeAlbumJson. Throws a Failure that says what is wrong and where
// (line and column) when the text is not JSON, is cut off, or is not Tessaly's album file.
std::vector<ArchivedAlbum> readAlbumJson(std::string_view text);

}  // namespace tessaly
