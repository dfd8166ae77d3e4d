/*
 * Checks the bookmark-file reader and writer and the album JSON reader and writer. Reader tests
 * compare, in order, the folder paths and the flattened links with their dates that come out of
 * browser exports and small inline files. Cut and broken inputs must throw Failure, and for broken
 * inputs the test checks the exact message with its line or column. The writer tests go through a
 * full write and read back: escaped bookmark HTML must read back to the same addresses and titles,
 * and album JSON must read back to equal values and rewrite to the identical text.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <sstream>

#include "album_store/AlbumJson.h"
#include "album_store/BookmarkFile.h"
#include "shared/Failure.h"

namespace tessaly {
namespace {

// The fixture is opened in binary mode so its bytes, line endings included, reach the reader
// unchanged, and the whole stream is copied into one string.
std::string fixture(const std::string& name) {
    std::ifstream in(std::string(TESSALY_TEST_DATA) + "/bookmarks/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One expected link with its folder path alongside, so the links of all folders can be listed in a
// single flat vector; an addDate of -1 stands for a link without a date.
struct ExpectedLink {
    std::string folder, address, title;
    std::int64_t addDate;
};

// Folder paths must match in order. The links of every folder are then walked in folder order
// against the flat list, with n counting across folders. ASSERT_LT stops before indexing past the
// end if the reader yields more links than expected, and the final check catches a reader that
// yields fewer.
void expectFolders(const std::vector<BookmarkFolder>& folders, const std::vector<std::string>& paths,
                   const std::vector<ExpectedLink>& links) {
    std::vector<std::string> seen;
    for (const auto& f : folders) seen.push_back(f.path);
    EXPECT_EQ(seen, paths);
    std::size_t n = 0;
    for (const auto& f : folders) {
        for (const auto& link : f.links) {
            ASSERT_LT(n, links.size());
            EXPECT_EQ(f.path, links[n].folder);
            EXPECT_EQ(link.address, links[n].address);
            EXPECT_EQ(link.title, links[n].title);
            // A missing date becomes -1, so it only matches an expectation written as -1.
            EXPECT_EQ(link.addDate.value_or(-1), links[n].addDate);
            ++n;
        }
    }
    EXPECT_EQ(n, links.size());
}

// The expected order puts the Italy subfolder ahead of its parent Travel. The empty folder is kept
// even though it has no links, and the same address appears twice with different titles, so
// duplicates are not merged. The titles show entities decoded to &, quotes and angle brackets.
TEST(BookmarkFile, ReadsChromiumsExportFoldersByTheirPath) {
    expectFolders(readBookmarkFile(fixture("chromium.html")),
                  {"Bookmarks bar", "Bookmarks bar / Travel / Italy", "Bookmarks bar / Travel",
                   "Bookmarks bar / Empty folder", "Other bookmarks"},
                  {
                      {"Bookmarks bar", "https://www.example.org/", "Example & Co", 1700000100},
                      {"Bookmarks bar / Travel / Italy", "https://roma.example.it/colosseo?lang=en&view=1",
                       "Colosseo \u2013 \"Roma\"", 1700000201},
                      {"Bookmarks bar / Travel / Italy", "https://venezia.example.it/", "Venezia <canali>", 1700000202},
                      {"Bookmarks bar / Travel", "https://travel.example.com/", "It's travel", 1700000203},
                      {"Other bookmarks", "https://news.example.net/", "News", 1700000600},
                      {"Other bookmarks", "https://news.example.net/", "News again", 1700000601},
                  });
}

// The link with no HREF is kept with an empty address. Non-ASCII characters in the address and the
// title come back as UTF-8 unchanged.
TEST(BookmarkFile, ReadsFirefoxsExportWithLinksOutsideFoldersUnderItsHeading) {
    expectFolders(readBookmarkFile(fixture("firefox.html")),
                  {"Bookmarks Menu", "Mozilla Firefox", "Bookmarks Toolbar", "Other Bookmarks"},
                  {
                      {"Bookmarks Menu", "https://www.mozilla.org/en-US/firefox/central/", "Getting Started", 1700001000},
                      {"Bookmarks Menu", "", "No address here", 1700001004},
                      {"Mozilla Firefox", "https://support.mozilla.org/en-US/products/firefox", "Get Help", 1700001002},
                      {"Mozilla Firefox", "https://www.mozilla.org/en-US/about/", "About Us", 1700001003},
                      {"Bookmarks Toolbar", "https://www.example.org/ünïcode?q=日本", "שלום 🌍 world", 1700001006},
                      {"Other Bookmarks", "https://www.example.org/", "Example", 1700001008},
                  });
}

// This file opens with a byte order mark and spaces before a lower-case doctype. It uses
// lower-case tags, a single-quoted HREF and no heading, and the folder then gets the path
// "Bookmarks". ADD_DATE2 does not stand in for ADD_DATE.
TEST(BookmarkFile, ReadsReferencesDatesAndTagsAsBrowsersWriteThem) {
    const auto folders = readBookmarkFile(
        "\xEF\xBB\xBF  <!doctype netscape-bookmark-file-1>\n<dl><p>\n"
        "<dt><a href='https://a.example/?x=1&y=2' add_date=1700000000123>&#x1F600;&nbsp;&unknown; &#0; &amp</a>\n"
        "<dt><a href=\"https://b.example/\" ADD_DATE=\"1700000000123456\" ADD_DATE2=\"x\">b</a>\n"
        "<dt><a href=\"https://c.example/\" add_date=\"soon\">c</a>\n"
        "</dl>");
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].path, "Bookmarks");
    const auto& links = folders[0].links;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].address, "https://a.example/?x=1&y=2");
    // &#x1F600; becomes four UTF-8 bytes, &nbsp; becomes C2 A0 and &#0; becomes the replacement
    // character EF BF BD. An unknown entity and the unterminated "&amp" are kept as literal text.
    EXPECT_EQ(links[0].title, "\xF0\x9F\x98\x80\xC2\xA0&unknown; \xEF\xBF\xBD &amp");
    // The 13-digit value 1700000000123 is read as milliseconds and divided down to 1700000000; the
    // 16-digit value on the next link is read as microseconds and gives the same seconds.
    EXPECT_EQ(links[0].addDate, 1700000000);  // milliseconds
    EXPECT_EQ(links[1].addDate, 1700000000);  // microseconds
    EXPECT_FALSE(links[2].addDate.has_value());
}

TEST(BookmarkFile, RefusesATruncatedFileAtEveryCut) {
    const std::string text = fixture("chromium.html");
    // The +5 is the length of "</DL>", so complete ends right after the last list closes. Every
    // shorter prefix, the empty text included, must throw; only the full one reads.
    const std::size_t complete = text.rfind("</DL>") + 5;
    for (std::size_t cut = 0; cut < complete; ++cut) {
        EXPECT_THROW(readBookmarkFile(text.substr(0, cut)), Failure) << "cut at " << cut;
    }
    EXPECT_NO_THROW(readBookmarkFile(text.substr(0, complete)));
}

TEST(BookmarkFile, NamesWhatIsWrongWithABrokenFile) {
    const std::string head = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"<html><body>not bookmarks</body></html>",
         "The file is not a bookmark file: it does not start with <!DOCTYPE NETSCAPE-Bookmark-file-1>."},
        {"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>Only a heading</H1>\n",
         "The bookmark file cannot be read at line 3: the file holds no list of bookmarks (no <DL>). Nothing was imported."},
        {head + "<DT><A HREF=\"https://a.example/\">A\n<DT><A HREF=\"https://b.example/\">B</A>\n</DL>\n",
         "The bookmark file cannot be read at line 3: a link is not closed before the next tag. Nothing was imported."},
        {head + "<DT><H3>Travel\n<DL><p>\n</DL>\n</DL>\n",
         "The bookmark file cannot be read at line 3: a folder name is not closed before the next tag. Nothing was "
         "imported."},
        {head + "<DT><A HREF=\"https://a.example/>A</A>\n</DL>\n",
         "The bookmark file cannot be read at line 3: an attribute value is not closed (the file may be cut off). "
         "Nothing was imported."},
        {head + "</DL>\n</DL>\n",
         "The bookmark file cannot be read at line 4: a folder is closed that was never opened (</DL>). Nothing was "
         "imported."},
        {head + "<!-- a comment\n</DL>\n",
         "The bookmark file cannot be read at line 3: a comment is not closed (the file may be cut off). Nothing was "
         "imported."},
        {head + "<DT><H3>Travel</H3>\n<DL><p>\n<DT><A HREF=\"x\">x</A>\n",
         "The bookmark file cannot be read at line 6: the file ends inside the folder \"Travel\" (it may be cut off). "
         "Nothing was imported."},
        {"<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DT><A HREF=\"x\">x</A>\n<DL></DL>",
         "The bookmark file cannot be read at line 2: a link stands outside every list of bookmarks. Nothing was "
         "imported."},
    };
    // Only Failure is caught, so any other exception type escapes and fails the test.
    for (const auto& c : cases) {
        try {
            readBookmarkFile(c.text);
            ADD_FAILURE() << "read without a fault: " << c.text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.description(), c.message);
        }
    }
}

// The album name and the page carry quotes, markup, a newline, a tab and control byte 1. The
// written file must encode each of them (&#39;, &#10;, &#9;, &#1;) so every value stays on one
// line with no raw "<script" anywhere. ADD_DATE must equal the Unix seconds of the page's date
// text. Reading the file back must restore the exact address and title under a folder named after
// the album.
TEST(BookmarkFile, WritesEveryValueEscapedOnOneLine) {
    ArchivedAlbum album = newPageAlbum("A \"quoted\" <b>album</b> & 'more'");
    album.pages.push_back(newBookmarkPage("https://x.example/?a=1&b=\"2\"", "line\none\ttab\x01<script>alert(1)</script>",
                                          "2026-01-02 03:04:05"));
    const std::string file = writeBookmarkFile({album});
    EXPECT_NE(file.find("<DT><H3>A &quot;quoted&quot; &lt;b&gt;album&lt;/b&gt; &amp; &#39;more&#39;</H3>\n"),
              std::string::npos)
        << file;
    EXPECT_NE(file.find("<DT><A HREF=\"https://x.example/?a=1&amp;b=&quot;2&quot;\" ADD_DATE=\"" +
                        std::to_string(*unixSeconds("2026-01-02 03:04:05")) +
                        "\">line&#10;one&#9;tab&#1;&lt;script&gt;alert(1)&lt;/script&gt;</A>\n"),
              std::string::npos)
        << file;
    EXPECT_EQ(file.find("<script"), std::string::npos);

    const auto back = readBookmarkFile(file);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].path, album.name());
    ASSERT_EQ(back[0].links.size(), 1u);
    EXPECT_EQ(back[0].links[0].address, "https://x.example/?a=1&b=\"2\"");
    EXPECT_EQ(back[0].links[0].title, "line\none\ttab\x01<script>alert(1)</script>");
}

// The values cover every variant kind: integers up to INT64_MAX, text with quotes, backslash, a
// control byte, non-ASCII, an invalid UTF-8 sequence and a right-to-left override, null, and
// doubles including 1e300, 0.1 and negative infinity. Writing the read-back albums must reproduce
// the text byte for byte.
TEST(AlbumJson, RoundTripsEveryKindOfValue) {
    ArchivedAlbum album;
    album.values = {std::int64_t{7}, std::string("Name \"\\\n\x01 ✓"), std::monostate{}, std::int64_t{1}, 2.5,
                    std::string("\xFF\xFE not UTF-8")};
    album.pages.push_back({{std::int64_t{-3}, 1e300, std::string(""), std::monostate{}, std::int64_t{INT64_MAX},
                            std::string("E"), 0.1, -std::numeric_limits<double>::infinity(), std::string("\u202Eevil")}});
    const std::string text = writeAlbumJson({album, newPageAlbum("second")});
    const auto back = readAlbumJson(text);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].values, album.values);
    ASSERT_EQ(back[0].pages.size(), 1u);
    EXPECT_EQ(back[0].pages[0].values, album.pages[0].values);
    EXPECT_EQ(writeAlbumJson(back), text);
}

TEST(AlbumJson, RefusesATruncatedOrForeignFile) {
    ArchivedAlbum album = newPageAlbum("Travel");
    album.pages.push_back(newBookmarkPage("https://x.example/", "X", "2026-01-02 03:04:05"));
    const std::string text = writeAlbumJson({album});
    // Every prefix that stops before the final closing brace must throw.
    const std::size_t complete = text.rfind('}') + 1;
    for (std::size_t cut = 0; cut < complete; ++cut)
        EXPECT_THROW(readAlbumJson(text.substr(0, cut)), Failure) << "cut at " << cut;

    // Columns count from 1 and point at the offending token. In the "albums": ["x"] case, the
    // opening brace is column 1, the quoted format name spans 12 to 27 and the "[" is at column
    // 40, so the "x" starts at 41. In the unknown-escape case the backslash sits at column 59. In
    // "{\"a\": 1} x" the stray x is column 10. In the nesting case the 34th "[" is the one
    // refused.
    const struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"{\"albums\": []}", "The file is JSON but not Tessaly's album file: it has no \"format\": \"Tessaly albums\"."},
        {"{\"format\": \"Tessaly albums\", \"version\": 9, \"albums\": []}",
         "The album file was written by a newer Tessaly (format version 9); this one reads version 1."},
        {"{\"format\": \"Tessaly albums\",\n \"albums\": [{\"Description\": [1]}]}",
         "The album file is not valid JSON at line 2, column 29: the value of Description is neither text, a number "
         "nor null."},
        {"{\"format\": \"Tessaly albums\", \"albums\": [\"x\"]}",
         "The album file is not valid JSON at line 1, column 41: an album must be an object."},
        {"{\"format\": \"Tessaly albums\", \"albums\": [{\"Description\": \"a\\qb\"}]}",
         "The album file is not valid JSON at line 1, column 59: an unknown escape follows \\."},
        {"{\"a\": 1} x", "The album file is not valid JSON at line 1, column 10: there is more text after the end of the "
                        "JSON value."},
        {std::string(100, '[') + std::string(100, ']'),
         "The album file is not valid JSON at line 1, column 34: the values are nested too deeply."},
    };
    // Every case must throw a Failure whose description matches its message exactly.
    for (const auto& c : cases) {
        try {
            readAlbumJson(c.text);
            ADD_FAILURE() << "read without a fault: " << c.text;
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.description(), c.message);
        }
    }
}

}  // namespace
}  // namespace tessaly
