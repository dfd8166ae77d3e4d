/*
 * Tests the helpers behind saving a page's images. An address becomes a file name through
 * safeFileName, and uniqueFileName then steps away from names already taken. imageTypeOf and the
 * ImageFilter settings decide which ImageEntry indices filterImages shows. The count and size
 * lines are turned into text, only some schemes count as fetchable, and data: addresses are
 * decoded. Entries are read from a MemoryBrowserHost document, and the gallery page builder must
 * report the same entries as a direct read.
 */
#include <gtest/gtest.h>

#include <set>

#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryPage.h"
#include "gallery/ImageSaveList.h"

namespace tessaly {
namespace {

TEST(ImageSaveList, SafeFileNameTable) {
    // 300 bytes of stem are cut to 196, so with ".jpg" the name is 200 bytes long.
    const std::string longStem(300, 'a');
    // 100 two-byte characters, then more: the cut must not split one.
    std::string accents;
    // 150 two-byte characters make 300 bytes.
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
    struct {
        std::string address, mediaType, expected;
    } cases[] = {
        {"http://h/photos/harbour.jpg", "", "harbour.jpg"},
        {"https://h/a/b/c.PNG?size=large#top", "", "c.PNG"},
        {"http://h/photos/harbour%20at%20dawn.jpg", "", "harbour at dawn.jpg"},
        {"http://h/..", "", "image"},
        {"http://h/a/%2E%2E", "", "image"},
        {"http://h/a/..%2F..%2Fetc%2Fpasswd", "", "_.._etc_passwd"},
        {"http://h/a/..%5C..%5Cwin.ini", "", "_.._win.ini"},
        {"http://h/.bashrc", "", "bashrc"},
        {"http://h/...hidden.png", "", "hidden.png"},
        {"http://h/", "", "image"},
        {"http://h", "image/png", "image.png"},
        {"http://h/", "image/jpeg", "image.jpg"},
        {"http://h/pic", "image/webp", "pic.webp"},
        {"http://h/pic", "text/html", "pic"},
        {"http://h/a%00b%0A%7F.gif", "", "a_b__.gif"},
        {"http://h/CON.jpg", "", "_CON.jpg"},
        {"http://h/nul", "image/png", "_nul.png"},
        {"http://h/com1.png", "", "_com1.png"},
        {"http://h/lpt9", "", "_lpt9"},
        {"http://h/console.png", "", "console.png"},
        {"http://h/%E6%B8%AF.png", "", "\xE6\xB8\xAF.png"},
        {"http://h/caf%C3%A9.jpg", "", "caf\xC3\xA9.jpg"},
        {"http://h/bad%FFbyte.jpg", "", "bad_byte.jpg"},
        {"http://h/" + longStem + ".jpg", "", std::string(196, 'a') + ".jpg"},
        {"http://h/" + accents + ".jpg", "", accents.substr(0, 196) + ".jpg"},
        {"http://h/" + accents + "a.jpg", "", accents.substr(0, 196) + ".jpg"},
        {"data:image/png;base64,iVBORw0KGgo=", "", "image.png"},
        {"data:image/svg+xml,%3Csvg%3E", "", "image.svg"},
        {"data:,hello", "", "image"},
        {"http://h/trailing. ", "", "trailing"},
    };
    // Besides the expected name, every result keeps within kMaxFileNameBytes, has no '/' and does
    // not start with '.'. For example, "..%2F..%2Fetc%2Fpasswd" decodes to "../../etc/passwd". Its
    // slashes become '_', giving ".._.._etc_passwd", and the leading dots go, giving
    // "_.._etc_passwd".
    for (const auto& c : cases) {
        const std::string name = safeFileName(c.address, c.mediaType);
        EXPECT_EQ(name, c.expected) << c.address;
        EXPECT_LE(name.size(), kMaxFileNameBytes) << c.address;
        EXPECT_EQ(name.find('/'), std::string::npos) << c.address;
        EXPECT_NE(name.front(), '.') << c.address;
    }
}

TEST(ImageSaveList, AccentCutStaysOnCharacterBoundary) {
    std::string accents;
    for (int i = 0; i < 150; ++i) accents += "\xC3\xA9";
    // 197 bytes left for the stem before ".jpg" would cut a character in half: 196 are kept.
    const std::string name = safeFileName("http://h/x" + accents + ".jpg");
    // The stem is "x" and then the accent bytes. A cut at 196 would end after 'x' and 195 accent
    // bytes, halfway through a character, so the last whole character goes and 1 + 194 bytes stay.
    EXPECT_EQ(name, "x" + accents.substr(0, 194) + ".jpg");
    EXPECT_LE(name.size(), kMaxFileNameBytes);
}

// " (n)" goes before the last extension, starting at 2: "a.tar.gz" becomes "a.tar (2).gz". An
// existing "(2)" is not read as a counter, so "harbour (2).jpg" gains another. Every result joins
// the set, so each case depends on the ones before it.
TEST(ImageSaveList, UniqueFileNameNeverReusesAName) {
    std::set<std::string> folder;
    auto exists = [&](const std::string& n) { return folder.count(n) > 0; };
    struct {
        std::string name, expected;
    } cases[] = {
        {"harbour.jpg", "harbour.jpg"},      {"harbour.jpg", "harbour (2).jpg"}, {"harbour.jpg", "harbour (3).jpg"},
        {"harbour (2).jpg", "harbour (2) (2).jpg"}, {"image", "image"},        {"image", "image (2)"},
        {"a.tar.gz", "a.tar.gz"},            {"a.tar.gz", "a.tar (2).gz"},
    };
    for (const auto& c : cases) {
        const std::string name = uniqueFileName(c.name, exists);
        EXPECT_EQ(name, c.expected);
        folder.insert(name);
    }
}

// The host and path are ignored, so two "boat.png" addresses clash and the second one gets "(2)".
TEST(ImageSaveList, SameNameTwiceFromTwoOrigins) {
    std::set<std::string> folder;
    auto exists = [&](const std::string& n) { return folder.count(n) > 0; };
    for (const char* address : {"http://127.0.0.1:1/img/boat.png", "http://127.0.0.1:2/other/boat.png"})
        folder.insert(uniqueFileName(safeFileName(address), exists));
    EXPECT_EQ(folder, (std::set<std::string>{"boat.png", "boat (2).png"}));
}

// The type comes from the extension of the last path segment, in any case, with the query and
// fragment ignored. An extension in the query or in a directory counts as Other. A data: address
// is typed by its media type, in any case.
TEST(ImageSaveList, TypeOfAddress) {
    struct {
        const char* address;
        ImageType type;
    } cases[] = {
        {"http://h/a.jpg", ImageType::Jpeg},        {"http://h/a.JPEG?x=1", ImageType::Jpeg},
        {"http://h/a.png#f", ImageType::Png},       {"http://h/a.gif", ImageType::Gif},
        {"http://h/a.webp", ImageType::WebP},       {"http://h/a.svg", ImageType::Svg},
        {"http://h/a.bmp", ImageType::Other},       {"http://h/png", ImageType::Other},
        {"http://h/x.png/a", ImageType::Other},     {"http://h/a?f=b.png", ImageType::Other},
        {"data:image/png;base64,AA==", ImageType::Png}, {"DATA:Image/JPEG,xx", ImageType::Jpeg},
        {"data:image/svg+xml;utf8,<svg>", ImageType::Svg}, {"data:text/plain,a.png", ImageType::Other},
    };
    for (const auto& c : cases) EXPECT_EQ(imageTypeOf(c.address), c.type) << c.address;
}

TEST(ImageSaveList, FilterTable) {
    const std::vector<ImageEntry> images = {
        {"http://a/big.png", 1000, 200, 150},     // 0
        {"http://a/small.png", 100, 50, 50},      // 1
        {"http://b/photo.jpg", 5000, 800, 600},   // 2
        {"http://a/big.png", 1000, 200, 150},     // 3 (same address as 0)
        {"data:image/gif;base64,R0lG", 40, 1, 1}, // 4
        {"http://b/logo.svg", 300, 100, 100},     // 5
        {"http://b/Banner.WEBP", 900, 728, 90},   // 6
        {"http://b/pic.bmp", 900, 120, 120},      // 7
    };
    // only() clears every type and then sets one, using each ImageType value as its index into
    // f.types.
    auto only = [](ImageType t) {
        ImageFilter f;
        for (bool& b : f.types) b = false;
        f.types[static_cast<int>(t)] = true;
        return f;
    };
    // Entry fields are address, bytes, width and height. A default filter shows everything, and
    // the settings combine, so every one must pass. hideDuplicates keeps the first of a repeated
    // address (0 stays, 3 goes). contains matches any part of the address, in any case.
    struct {
        const char* what;
        ImageFilter filter;
        std::vector<std::size_t> shown;
    } cases[] = {
        {"everything", ImageFilter{}, {0, 1, 2, 3, 4, 5, 6, 7}},
        {"PNG", only(ImageType::Png), {0, 1, 3}},
        {"GIF (data:)", only(ImageType::Gif), {4}},
        {"WebP in capitals", only(ImageType::WebP), {6}},
        {"other", only(ImageType::Other), {7}},
        {"100 wide", [] { ImageFilter f; f.minWidth = 100; return f; }(), {0, 2, 3, 5, 6, 7}},
        {"100 high", [] { ImageFilter f; f.minHeight = 100; return f; }(), {0, 2, 3, 5, 7}},
        {"contains, any case", [] { ImageFilter f; f.contains = "BANNER"; return f; }(), {6}},
        {"contains host", [] { ImageFilter f; f.contains = "//b/"; return f; }(), {2, 5, 6, 7}},
        {"duplicates", [] { ImageFilter f; f.hideDuplicates = true; return f; }(), {0, 1, 2, 4, 5, 6, 7}},
        {"PNG 100 wide, no duplicates",
         [&] { ImageFilter f = only(ImageType::Png); f.minWidth = 100; f.hideDuplicates = true; return f; }(), {0}},
        {"nothing", [] { ImageFilter f; f.contains = "zzz"; return f; }(), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(filterImages(images, c.filter), c.shown) << c.what;
}

// Sizes use steps of 1000 with one decimal. 999,999 gives "1.0 MB", not "1000.0 KB", because the
// unit is chosen after rounding. A count of one takes "byte" or "image". The failure count and ";
// stopped" are added only when they apply.
TEST(ImageSaveList, CountsAndSummaryLines) {
    EXPECT_EQ(countsLine(312, 1024, 40, 18'400'000), "312 of 1,024 shown, 40 selected, 18.4 MB");
    EXPECT_EQ(countsLine(0, 0, 0, 0), "0 of 0 shown, 0 selected, 0 bytes");
    EXPECT_EQ(countsLine(10000, 1234567, 1, 1), "10,000 of 1,234,567 shown, 1 selected, 1 byte");
    EXPECT_EQ(sizeText(999), "999 bytes");
    EXPECT_EQ(sizeText(1000), "1.0 KB");
    EXPECT_EQ(sizeText(204'800), "204.8 KB");
    EXPECT_EQ(sizeText(999'999), "1.0 MB");
    EXPECT_EQ(sizeText(52'428'800), "52.4 MB");
    EXPECT_EQ(sizeText(3'000'000'000), "3.0 GB");
    EXPECT_EQ(saveSummary(40, 18'400'000, "~/Pictures/Tessaly/Harbour photographs", 2),
              "Saved 40 images (18.4 MB) to ~/Pictures/Tessaly/Harbour photographs; 2 could not be fetched");
    EXPECT_EQ(saveSummary(1, 500, "/tmp/x", 0), "Saved 1 image (500 bytes) to /tmp/x");
    EXPECT_EQ(saveSummary(3, 500, "/tmp/x", 0, true), "Saved 3 images (500 bytes) to /tmp/x; stopped");
}

// Only http, https (in any case) and data: addresses pass. Relative and empty addresses do not.
TEST(ImageSaveList, FetchableAddresses) {
    struct {
        const char* address;
        bool fetchable;
    } cases[] = {
        {"http://h/a.png", true}, {"HTTPS://h/a.png", true}, {"data:image/png;base64,AA==", true},
        {"file:///etc/passwd", false}, {"ftp://h/a.png", false}, {"javascript:alert(1)", false},
        {"blob:http://h/1", false}, {"about:blank", false}, {"", false}, {"/relative.png", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isFetchableAddress(c.address), c.fetchable) << c.address;
}

// decodeDataAddress handles both base64 and percent-encoded bodies. It drops parameters such as
// charset from the type and uses text/plain when no type is given. It returns false with no comma,
// with bad base64, or for any other scheme.
TEST(ImageSaveList, DataAddressesDecode) {
    std::string type, bytes;
    ASSERT_TRUE(decodeDataAddress("data:image/png;base64,iVBORw0KGgo=", type, bytes));
    EXPECT_EQ(type, "image/png");
    EXPECT_EQ(bytes, std::string("\x89PNG\r\n\x1a\n", 8));
    ASSERT_TRUE(decodeDataAddress("data:image/svg+xml;charset=utf-8,%3Csvg%2F%3E", type, bytes));
    EXPECT_EQ(type, "image/svg+xml");
    EXPECT_EQ(bytes, "<svg/>");
    ASSERT_TRUE(decodeDataAddress("data:,a%20b", type, bytes));
    EXPECT_EQ(type, "text/plain");
    EXPECT_EQ(bytes, "a b");
    EXPECT_FALSE(decodeDataAddress("data:image/png;base64", type, bytes));
    EXPECT_FALSE(decodeDataAddress("data:image/png;base64,!!!", type, bytes));
    EXPECT_FALSE(decodeDataAddress("http://h/a.png", type, bytes));
}

// Folder names follow the file-name rules. A title that is empty, or made only of dots, becomes
// "Page".
TEST(ImageSaveList, FolderNameFromTitle) {
    EXPECT_EQ(safeFolderName("Harbour photographs"), "Harbour photographs");
    EXPECT_EQ(safeFolderName("../../etc"), "_.._etc");
    EXPECT_EQ(safeFolderName(""), "Page");
    EXPECT_EQ(safeFolderName("..."), "Page");
    EXPECT_EQ(safeFolderName("AUX"), "_AUX");
    EXPECT_LE(safeFolderName(std::string(500, 'x')).size(), kMaxFileNameBytes);
}

TEST(ImageSaveList, ReadsEntriesFromTheDocument) {
    MemoryBrowserHost host;
    auto window = host.addWindow("http://h/page.html");
    // The element fields are tag, address, size text, height and width. Here 20 is read as the
    // height and 30 as the width.
    window->document->elements = {{"img", "http://h/a.png", "2048", 20, 30}, {"img", "data:,x", "", 1, 2}};
    const auto entries = readImageEntries(*window->document->images());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].address, "http://h/a.png");
    EXPECT_EQ(entries[0].bytes, 2048);
    EXPECT_EQ(entries[0].width, 30);
    EXPECT_EQ(entries[0].height, 20);
    // An empty size text gives a size of -1.
    EXPECT_EQ(entries[1].bytes, -1);
}

// The gallery reads the save list's entries in the same pass as its cells: they are the entries
// a read of the document gives, whatever the addresses and size texts hold.
TEST(ImageSaveList, TheGallerysEntriesAreTheDocumentsEntries) {
    // Addresses that are not valid UTF-8, size texts with blanks, a sign or 17 digits, a zero size
    // and a negative height all have to come out the same both ways.
    MemoryBrowserHost host;
    auto window = host.addWindow("http://h/page.html");
    window->document->elements = {
        {"img", "http://h/a.png", "2048", 20, 30},
        {"img", "data:,x", "", 1, 2},
        {"img", "http://h/\xFF\xFE" "bad.png", "7", 3, 4},          // not UTF-8: the page mends it, the list keeps it
        {"img", "http://h/q.png?a=1&amp=2\"<>", " 12 ", 5, 6},   // escaped in the page; blanks: no size in the list
        {"img", "http://h/s.png", "+5", 7, 8},
        {"img", "http://h/l.png", "99999999999999999", 9, 10},
        {"img", "http://h/m.png", "0", 40000, -3},
    };
    const auto read = readImageEntries(*window->document->images());
    std::string page;
    std::vector<ImageEntry> built;
    // buildGalleryPageInto fills `built` in the same pass that writes the page text.
    ASSERT_TRUE(buildGalleryPageInto("<head>", *window->document->images(), ".", page, &built));
    ASSERT_EQ(built.size(), read.size());
    for (std::size_t i = 0; i < read.size(); ++i) {
        SCOPED_TRACE(read[i].address);
        EXPECT_EQ(built[i].address, read[i].address);
        EXPECT_EQ(built[i].bytes, read[i].bytes);
        EXPECT_EQ(built[i].width, read[i].width);
        EXPECT_EQ(built[i].height, read[i].height);
    }
    EXPECT_EQ(read[2].address, "http://h/\xFF\xFE" "bad.png");
    // A 17-digit size is kept whole, so the bytes field holds more than 32 bits.
    EXPECT_EQ(read[5].bytes, 99999999999999999);
    EXPECT_EQ(read[3].bytes, -1);
}

}  // namespace
}  // namespace tessaly
