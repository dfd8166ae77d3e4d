#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "album_store/AlbumArchive.h"

// The Netscape bookmark file, the format every browser and bookmark manager exports and imports:
//
//   <!DOCTYPE NETSCAPE-Bookmark-file-1>
//   <H1>Bookmarks</H1>
//   <DL><p>
//       <DT><H3>Travel</H3>
//       <DL><p>
//           <DT><A HREF="https://example.org/" ADD_DATE="1700000000">Example</A>
//       </DL><p>
//   </DL><p>
//
// The reader is a careful reader of this one format, not a general HTML parser: it knows the
// tags the format uses (DL, DT, H1, H3, A, and skips any other tag, comment, DD description and
// separator), decodes character references, and is strict about structure. A general HTML parser
// repairs what it reads, so a file cut off halfway would import half its bookmarks in silence;
// this reader refuses a file whose folders, links or tags are not closed, with a message that
// says where, and the albums stay as they were.

namespace tessaly {

struct Bookmark {
    std::string address;  // HREF, decoded; empty when the entry has none
    std::string title;    // the link's text, decoded
    std::optional<std::int64_t> addDate;  // ADD_DATE in Unix seconds
};

// The links of one folder. Nested folders are named by their path, "Travel / Italy"; links
// outside any folder belong to the file's own folder, named by its H1 heading ("Bookmarks" when
// it has none).
struct BookmarkFolder {
    std::string path;
    std::vector<Bookmark> links;
};

constexpr const char* kBookmarkDoctype = "<!DOCTYPE NETSCAPE-Bookmark-file-1>";
constexpr const char* kFolderPathSeparator = " / ";

// Whether `text` starts like a bookmark file (its doctype, after blanks and a byte order mark).
bool looksLikeBookmarkFile(std::string_view text);

// The folders of a bookmark file, in the order they first appear. A folder that holds links gets
// an entry, and so does an empty folder (no links, no folders); a folder that holds only folders
// does not (its name is part of theirs). Throws a Failure naming the line of the fault when the
// text is not a bookmark file or is cut off or broken.
std::vector<BookmarkFolder> readBookmarkFile(std::string_view text);

// The albums a bookmark file becomes: one web-page album per folder, one page per link, filed at
// its ADD_DATE (else at `now`).
std::vector<ArchivedAlbum> bookmarkAlbums(const std::vector<BookmarkFolder>& folders,
                                          std::chrono::system_clock::time_point now);

// Every album as one folder of a bookmark file, each page as one link: its address (the page's
// file name, which holds the full address, else its page key), its title and its filing date as
// ADD_DATE. Every value is escaped (appendBookmarkText).
std::string writeBookmarkFile(const std::vector<ArchivedAlbum>& albums);

// The store's date text "YYYY-MM-DD HH:MM:SS" (local time) as Unix seconds; nothing when the text
// is no such date.
std::optional<std::int64_t> unixSeconds(std::string_view dateText);

}  // namespace tessaly
