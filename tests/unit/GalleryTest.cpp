/*
 * Tests the image gallery: its fixed page head and stylesheet rewrite, the per-image size and
 * attribute values, whole pages compared with files in tests/data/gallery, the window and address
 * builders, the address gallery's log, and the link-gallery command-line option. The Gallery
 * fixture gives each test a fresh data folder, a preview window made from test doubles, and a
 * browser window whose document showImages fills from kImages. Each builder leaves its page in
 * state.PageHtml, and a failure leaves the earlier page in place. Messages go to the prompts
 * double, whose records the tests check.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "browser_host/MemoryBrowserHost.h"
#include "gallery/GalleryHeadTemplate.h"
#include "gallery/GalleryLog.h"
#include "gallery/GalleryPage.h"
#include "preview_window/frmAbout.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/DbError.h"
#include "shared/Failure.h"
#include "shared/MakerSite.h"
#include "shared/Text.h"
#include "startup/ProgramArguments.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as bytes; a file that cannot be opened yields an empty string, which is why
// the page comparison first asserts the expected text is not empty.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each search restarts one past the last match, so overlapping matches count: "aaa" holds "aa"
// twice.
std::size_t countOf(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The images of the expected pages in tests/data/gallery, in document order.
const std::vector<MemoryElement> kImages = {
    {"img", "http://pictures.example/harbour.jpg", "51200", 480, 640},
    {"img", "http://pictures.example/dock/pier%201.png?w=300&h=200", "12345", 127, 119},
    {"img", "http://pictures.example/gull.gif", "640", 128, 120},
    {"IMG", "https://cdn.example/tiny.png", "128", 0, 0},
    {"img", "http://pictures.example/beacon.jpg", "1536", 50, 300},
};

// The name carries the process id so separate test processes do not share a folder; a leftover of
// the same name is removed first, and the destructor removes the folder with all it holds.
struct TempFolder {
    fs::path path;
    explicit TempFolder(const std::string& name) {
        path = fs::temp_directory_path() / ("tessaly-gallery-" + name + "-" + std::to_string(::getpid()));
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempFolder() { fs::remove_all(path); }
};

// The state, host, window, hidden page, preview, prompts and pump used below come from
// test::PreviewLogicParts.
class Gallery : public ::testing::Test, protected test::PreviewLogicParts {
protected:
    TempFolder dataFolder{"data"};
    std::shared_ptr<MemoryBrowserWindow> browser;

    void SetUp() override {
        // A program folder that cannot be written (it does not exist): the log goes to the data folder.
        state.AppPath = "/opt/tessaly";
        // The doubles' default services, with the data folder and a "." decimal separator set so
        // sizes and log paths are predictable.
        PreviewServices withFolder = services();
        withFolder.dataFolder = dataFolder.path.string();
        withFolder.decimalSeparator = ".";
        makeWindow(withFolder);
        // This address is the one the Web Page pick and the link-mode tests refer to.
        browser = host.addWindow("http://pictures.example/page.html");
        state.CurrentBrowser = browser;
    }

    // n must not exceed the five entries of kImages.
    void showImages(std::size_t n) {
        browser->document->elements.assign(kImages.begin(), kImages.begin() + static_cast<std::ptrdiff_t>(n));
        // A page has more than images; the gallery takes only these.
        browser->document->elements.insert(browser->document->elements.begin(), MemoryElement{"p", "", "", 0, 0});
        // The hidden page shares the browser's document, so the address builder reads the same
        // elements as the window builder.
        hidden.document = browser->document;
    }

    // Where the log lands when the program folder cannot be written, as with /opt/tessaly in
    // SetUp.
    fs::path logFile() const { return dataFolder.path / kGalleryLogName; }
};

// Checks the head by its exact shape: 1637 bytes in 41 lines, each ending in CR LF, the last
// included, so there are exactly 41 CR and 41 LF and none stray.
TEST(GalleryHead, HasFortyOneLinesEndingInCrLfAndOneStylesheetReference) {
    const std::string& head = galleryHeadTemplate();
    EXPECT_EQ(head.size(), 1637u);
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < head.size();) {
        const auto end = head.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "every line ends with CR LF, the last one included";
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    ASSERT_EQ(lines.size(), 41u);
    EXPECT_EQ(countOf(head, "\n"), 41u);
    EXPECT_EQ(countOf(head, "\r"), 41u);
    // Line numbers counted from 1; these lines keep a trailing space, which the byte-for-byte page
    // comparisons also see.
    for (int n : {1, 3, 13, 14, 15, 16, 17, 18, 21, 22, 23, 38, 39})
        EXPECT_EQ(lines[n - 1].back(), ' ') << "line " << n;
    EXPECT_EQ(lines[3].substr(0, 10), "url=(0116)");
    EXPECT_EQ(lines[3].size() - 10 + lines[4].size() - 4, 116u) << "the saved-from address is 116 characters";
    EXPECT_EQ(lines[3].size() - 10, 71u);
    // The head's one stylesheet reference, the text rewriteStylesheetReference replaces.
    EXPECT_EQ(lines[17], "href=\"ps.css\" type=text/css ");
    EXPECT_EQ(countOf(head, "ps.css"), 1u);
    EXPECT_EQ(lines[40], "          <TD class=\"h mf\" noWrap align=middle>");
}

TEST(GalleryHead, StylesheetReferencePointsIntoTheProgramFolder) {
    // Each lowercase ps.css is replaced, uppercase is left alone, and the folder is joined to the
    // name with a slash.
    const std::string head = rewriteStylesheetReference(galleryHeadTemplate(), "/opt/tessaly");
    EXPECT_NE(head.find("\r\nhref=\"/opt/tessaly/ps.css\" type=text/css \r\n"), std::string::npos);
    EXPECT_EQ(rewriteStylesheetReference("a ps.css b PS.CSS c ps.css", "/x"), "a /x/ps.css b PS.CSS c /x/ps.css");
    // A folder name cannot end the attribute it stands in, nor cut the address.
    EXPECT_EQ(rewriteStylesheetReference("\"ps.css\"", "/home/a\"b"), "\"/home/a%22b/ps.css\"");
    // Ampersand, space and hash are percent-encoded as %26, %20 and %23, so the folder can neither
    // start an entity nor be read as a fragment.
    EXPECT_EQ(rewriteStylesheetReference("\"ps.css\"", "/opt/R&D #1"), "\"/opt/R%26D%20%231/ps.css\"");
}

// kilobytesText divides by 1024 and rounds to two decimals, half to even: 640 is 0.625 kb and
// gives 0.62, 384 is 0.375 and gives 0.38, 1152 is 1.125 and gives 1.12. Then trailing zeros and a
// bare separator are dropped, so 2048 gives 2 and 1536 gives 1.5; 5 bytes is 0.0049 and gives 0, 6
// is 0.0059 and gives 0.01.
TEST(GalleryValues, SizeInKilobytesRoundsHalfToEvenAndDropsTrailingZeros) {
    struct {
        const char* bytes;
        const char* separator;
        const char* text;
    } cases[] = {
        {"640", ".", "0.62"},
        {"12345", ".", "12.06"},
        {"2048", ".", "2"},
        {"1536", ".", "1.5"},
        {"128", ".", "0.12"},
        {"51200", ".", "50"},
        {"0", ".", "0"},
        {"1", ".", "0"},
        {"384", ".", "0.38"},
        {"1152", ".", "1.12"},
        {"5", ".", "0"},
        {"6", ".", "0.01"},
        {"1536", ",", "1,5"},
        {"12345", ",", "12,06"},
        {" 2048 ", ".", "2"},
        {"+1024", ".", "1"},
        {"1073741824", ".", "1048576"},
        // A broken image, or one whose size the browser could not tell: no size, which a 0 would hide.
        {"", ".", ""},
        {"  ", ".", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(kilobytesText(c.bytes, c.separator), c.text) << c.bytes;
    // Letters, a decimal point, an exponent, a lone sign or more digits than 64 bits hold throw
    // Failure. Surrounding spaces and a leading plus are accepted.
    for (const char* bad : {"abc", "12a", "1.5e3", "-", "123456789012345678901"})
        EXPECT_THROW(kilobytesText(bad, "."), Failure) << bad;
}

// A height above 128 is written as 128 and a width above 120 as 120; values at or below the cap,
// negative ones included, are written as given.
TEST(GalleryValues, SizeAttributesAreCappedAt128HighAnd120Wide) {
    struct {
        std::int16_t value;
        const char* height;
        const char* width;
    } cases[] = {
        {0, "Height=0", "Width=0"},       {37, "Height=37", "Width=37"},      {119, "Height=119", "Width=119"},
        {120, "Height=120", "Width=120"}, {127, "Height=127", "Width=120"},   {128, "Height=128", "Width=120"},
        {500, "Height=128", "Width=120"}, {32767, "Height=128", "Width=120"}, {-5, "Height=-5", "Width=-5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetHeightAttribute(c.value), c.height) << c.value;
        EXPECT_EQ(GetWidthAttribute(c.value), c.width) << c.value;
    }
}

// The cases fix the rule by example. Quotes and angle brackets always become references. An &
// stays as it is when followed by &, a space, or a name and = as in &amp=3, and becomes &amp;
// before text that could be read as a reference, such as &quot;, &#34;, &lt or &c.
TEST(GalleryValues, AttributeTextKeepsAddressesAndStopsBreakouts) {
    struct {
        const char* src;
        const char* written;
    } cases[] = {
        {"http://a.example/p.png", "http://a.example/p.png"},
        {"http://a.example/i.php?x=1&y=2&amp=3", "http://a.example/i.php?x=1&y=2&amp=3"},
        {"http://a.example/a%22b.png#top", "http://a.example/a%22b.png#top"},
        {"data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="},
        {"x\" onerror=\"alert(1)", "x&quot; onerror=&quot;alert(1)"},
        {"\"><script>alert(1)</script>", "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"a&quot;b&#34;c&lt", "a&amp;quot;b&amp;#34;c&amp;lt"},
        {"a&&b=1& c", "a&&b=1& c"},
        {"a?b&c", "a?b&amp;c"},
    };
    for (const auto& c : cases) EXPECT_EQ(attributeText(c.src), c.written) << c.src;
}

// One image gives a single cell, four close a row exactly, and five leave a row partly filled;
// each page must match its stored file byte for byte.
TEST_F(Gallery, WholePagesForOneFourAndFiveImages) {
    for (std::size_t n : {1, 4, 5}) {
        showImages(n);
        ASSERT_TRUE(window->CreateImagePreview()) << n;
        const std::string expected =
            readFile(fs::path(TESSALY_TEST_DATA) / "gallery" / ("gallery-" + std::to_string(n) + "-images.html"));
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(state.PageHtml, expected) << n << " images";
    }
    EXPECT_TRUE(prompts.shown.empty());
    // Building a gallery does not load the About form.
    EXPECT_FALSE(window->aboutFormLoaded()) << "the head template is the gallery builder's own";
}

TEST_F(Gallery, FiveImagesLeaveTheLastRowOpenAndFourCloseIt) {
    showImages(5);
    ASSERT_TRUE(window->CreateImagePreview());
    const std::string five = state.PageHtml;
    // Five images take two rows, and the fifth cell is followed at once by the table's closing
    // block, with no empty cells to fill the row.
    EXPECT_EQ(countOf(five, "<TR align=middle>"), 2u);
    EXPECT_NE(five.find("Showing 5 results."), std::string::npos);
    EXPECT_NE(
        five.find("kb</TD></TR></TBODY></TABLE><B class=\"rbottom tr\"><B class=\"r4 w\"></B><B class=\"r3 w\"></B>"
                  "<B class=\"r2 w\"></B><B class=\"r1 gr\"></B></B></DIV></TD></TBODY></TABLE></TD></TR>"),
        std::string::npos)
        << "the fifth cell is followed by the closing block directly";
    // A second build of the same document gives the same text: nothing carries over.
    ASSERT_TRUE(window->CreateImagePreview());
    EXPECT_EQ(state.PageHtml, five);

    showImages(1);
    ASSERT_TRUE(window->CreateImagePreview());
    EXPECT_NE(state.PageHtml.find("Showing 1 result."), std::string::npos) << "one result, in the singular";
}

// Both builders give the same page; only the address builder appends it to the log, each record
// ending in a newline, oldest first.
TEST_F(Gallery, BothBuildersGiveTheSameTextAndOnlyTheAddressGalleryLogs) {
    showImages(5);
    ASSERT_TRUE(window->CreateImagePreview());
    const std::string fromWindow = state.PageHtml;
    state.PageHtml.clear();
    ASSERT_TRUE(window->CreateUrlImagePreview());
    EXPECT_EQ(state.PageHtml, fromWindow);
    EXPECT_EQ(readFile(logFile()), fromWindow + "\n");

    ASSERT_TRUE(window->CreateUrlImagePreview());
    EXPECT_EQ(readFile(logFile()), fromWindow + "\n" + fromWindow + "\n") << "two runs, the first one first";
}

// showImages(0) leaves only the paragraph element, so both builders find no image and return false
// after their message.
TEST_F(Gallery, NoImagesShowsTheMessageAndKeepsTheEarlierPage) {
    showImages(0);
    state.PageHtml = "earlier page";
    EXPECT_FALSE(window->CreateImagePreview());
    EXPECT_FALSE(window->CreateUrlImagePreview());
    ASSERT_EQ(prompts.shown.size(), 2u);
    for (const auto& box : prompts.shown) {
        EXPECT_EQ(box.text, "No Images are found.");
        EXPECT_EQ(box.title, "Varrow");
        EXPECT_EQ(box.icon, MsgIcon::Exclamation);
    }
    EXPECT_EQ(state.PageHtml, "earlier page");
    // The log file is created only when there is a record to write.
    EXPECT_FALSE(fs::exists(logFile())) << "no log record, and no log file created";
}

// With no current browser window the builder stops at its first message, which names the page
// address and ends with the host's link description.
TEST_F(Gallery, WithoutABrowserWindowOnlyTheFirstMessageShows) {
    state.CurrentBrowser = nullptr;
    state.PageHtml = "earlier page";
    state.PageUrl = "https://pictures.example/page.html";
    EXPECT_FALSE(window->CreateImagePreview());
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"Sorry,Image Preview cannot be created.\n\n"
                                       "The page https://pictures.example/page.html is not open in the linked browser. "
                                       "Open it there, or pick one of the browser's open pages from the Web Page menu."
                                       "\n\n" +
                                       host.describeLink()});
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Exclamation);
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_FALSE(window->aboutFormLoaded());
    EXPECT_EQ(state.PageHtml, "earlier page");

    // A pick from the Web Page list of a page that has closed names that page.
    prompts.shown.clear();
    // A pick from the Web Page list names the picked address in the message, not the one in
    // state.PageUrl.
    window->cmbWebPage_Click("pictures.example/closed.html");
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_NE(prompts.shown[0].text.find("The page pictures.example/closed.html is not open"), std::string::npos)
        << prompts.shown[0].text;
}

// Element 3 is the third image, after the inserted paragraph; a size that is not a number makes
// the read throw Failure before the page is replaced.
TEST_F(Gallery, AFailedReadKeepsTheEarlierPage) {
    state.PageHtml = "earlier page";
    showImages(5);
    browser->document->elements[3].fileSize = "unknown";
    EXPECT_THROW(window->CreateImagePreview(), Failure);
    EXPECT_EQ(state.PageHtml, "earlier page");

    browser->document->elements[3].fileSize = "640";
    // A browser window that has gone also throws, and no log record is written.
    browser->gone = true;
    EXPECT_THROW(window->CreateImagePreview(), Failure);
    EXPECT_EQ(state.PageHtml, "earlier page");
    EXPECT_FALSE(fs::exists(logFile()));
}

// 40000 and 70000 are beyond 16 bits, so both attributes get their caps while the caption keeps
// the true numbers. 100 bytes is 0.0977 kb, which rounds to 0.10 and is written 0.1.
TEST_F(Gallery, HugeAndHostileImagesStillGiveASafePage) {
    browser->document->elements = {
        {"img", "x\" onerror=\"alert(1)", "100", 40000, 70000},
        {"img", "\"><script>alert(2)</script><img src=\"", "", 10, 10},
    };
    ASSERT_TRUE(window->CreateImagePreview());
    const std::string& page = state.PageHtml;
    EXPECT_NE(page.find("<IMG Height=128 alt="), std::string::npos) << "a picture beyond 16 bits gets the cap";
    EXPECT_NE(page.find(">40000&nbsp;x&nbsp;70000&nbsp;&nbsp;0.1&nbsp;kb"), std::string::npos);
    EXPECT_NE(page.find("src=\"x&quot; onerror=&quot;alert(1)\" Width=120"), std::string::npos);
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_EQ(page.find("onerror=\""), std::string::npos);
    EXPECT_NE(page.find(">10&nbsp;x&nbsp;10&nbsp;&nbsp;&nbsp;kb"), std::string::npos)
        << "an unknown size shows empty, not as 0";
}

// A stray byte in an address reaches the page as U+FFFD, and one in the program folder
// percent-encoded: the page stays well-formed UTF-8, as its head declares.
TEST_F(Gallery, StrayBytesBecomeReplacementCharacters) {
    // A 0xFF byte in the program folder, and a 0x81 byte followed by a quote in the image address.
    state.AppPath = "/opt/t\xFF";
    browser->document->elements = {{"img", "http://host/a\x81\"b.png", "100", 10, 10}};
    ASSERT_TRUE(window->CreateImagePreview());
    const std::string& page = state.PageHtml;
    EXPECT_NE(page.find("<META http-equiv=content-type content=text/html;charset=UTF-8>"), std::string::npos);
    // The 0x81 byte becomes EF BF BD, U+FFFD in UTF-8, and the quote after it becomes &quot;.
    EXPECT_NE(page.find("src=\"http://host/a\xEF\xBF\xBD&quot;b.png\""), std::string::npos);
    // The folder's own byte, percent-encoded: the address names the real folder.
    EXPECT_NE(page.find("/opt/t%FF/ps.css"), std::string::npos);
    EXPECT_TRUE(text::isValidUtf8(page));
}

// Picking the page from the Web Page list makes its window current and shows the gallery. Loading
// the form in link mode builds the address gallery, shows it without navigating, and logs it.
TEST_F(Gallery, WebPagePickAndLinkModeShowTheGallery) {
    showImages(4);
    window->cmbWebPage_Click("pictures.example/page.html");
    EXPECT_EQ(state.CurrentBrowser, browser);
    ASSERT_FALSE(state.PageHtml.empty());
    EXPECT_EQ(preview.document->shownText, state.PageHtml);

    preview.document->shownText.clear();
    state.LaunchMode = "LinkImagePreview";
    state.PageAddress = "pictures.example/page.html";
    window->Form_Load();
    EXPECT_EQ(preview.document->shownText, state.PageHtml);
    EXPECT_TRUE(preview.navigations.empty()) << "the gallery stays in view instead of the advertisement";
    EXPECT_EQ(readFile(logFile()), state.PageHtml + "\n");
}

// A plain file in place of the data folder makes the log impossible to open. The single message
// names the log path, and the gallery built before it still shows.
TEST_F(Gallery, ALogThatCannotBeWrittenIsReportedAndTheGalleryStillShows) {
    showImages(4);
    fs::remove_all(dataFolder.path);
    std::ofstream(dataFolder.path) << "a file where the data folder should be";
    state.LaunchMode = "LinkImagePreview";
    window->Form_Load();
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_TRUE(prompts.shown[0].text.starts_with("The gallery could not be saved in " +
                                                  (dataFolder.path / kGalleryLogName).string() + ": "))
        << prompts.shown[0].text;
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_NE(state.PageHtml.find("Showing 4 results."), std::string::npos) << "the page was built before the log";
    EXPECT_EQ(preview.document->shownText, state.PageHtml);
    EXPECT_TRUE(preview.navigations.empty());
}

// A disk that fills up in the middle of a record: the log keeps its earlier records and nothing
// of the new one, no second log appears elsewhere, and the person is told.
TEST_F(Gallery, ARecordThatDoesNotFitLeavesTheLogAsItWasAndIsReported) {
    // A writable program folder, so the log goes there and not to the data folder.
    TempFolder programFolder{"program"};
    state.AppPath = programFolder.path.string();
    const fs::path log = programFolder.path / kGalleryLogName;
    std::ofstream(log) << "an earlier record\n";
    showImages(5);
    state.LaunchMode = "LinkImagePreview";

    // The file may grow by 100 bytes only: writes beyond fail as on a full disk.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // Ignoring SIGXFSZ keeps the process alive past the size limit, so the write fails with an
    // error, reported as "File too large". The limit and the handler are restored right after
    // Form_Load, before any check.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = before;
    // The five-image page alone is longer than the 1637-byte head, so its record cannot fit in the
    // 100 bytes left.
    small.rlim_cur = static_cast<rlim_t>(fs::file_size(log) + 100);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    window->Form_Load();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previousHandler);

    // The record is written whole or not at all, so the earlier record is all the file holds.
    EXPECT_EQ(readFile(log), "an earlier record\n");
    EXPECT_FALSE(fs::exists(logFile())) << "no second log";
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "The gallery could not be saved in " + log.string() + ": File too large.");
    EXPECT_EQ(preview.document->shownText, state.PageHtml) << "the gallery still shows";

    // With room again the next record goes in whole, after the earlier one.
    prompts.shown.clear();
    ASSERT_TRUE(window->CreateUrlImagePreview());
    EXPECT_EQ(readFile(log), "an earlier record\n" + state.PageHtml + "\n");
}

// The slideshow's image list that cannot be saved is reported; the gallery stands.
TEST_F(Gallery, AnImageListThatCannotBeSavedIsReported) {
    // Every query and command fails with the same database error, as a full database would.
    class FullDatabase : public db::Connection {
    public:
        std::unique_ptr<db::Recordset> open(const std::string&, const std::vector<db::Value>&, int, int, int) override {
            throw db::DbError("database or disk is full", 13);
        }
        void execute(const std::string&, const std::vector<db::Value>&, int) override {
            throw db::DbError("database or disk is full", 13);
        }
    };
    state.AlbumConnection = std::make_shared<FullDatabase>();
    showImages(2);
    // The save error only adds a message: the builder still returns true and the page shows both
    // images.
    ASSERT_TRUE(window->CreateImagePreview());
    EXPECT_EQ(prompts.messages(),
              (std::vector<std::string>{"The gallery's images could not be saved as the slideshow's image list: "
                                        "database or disk is full"}));
    EXPECT_NE(state.PageHtml.find("Showing 2 results."), std::string::npos);
}

// With no element ever shown, the wait ends after 60,000 ms of the pump's sleeps. The message says
// so, and the preview goes to the advertisement page instead.
TEST_F(Gallery, AddressGalleryWaitsAreBounded) {
    state.LaunchMode = "LinkImagePreview";
    window->Form_Load();  // the hidden page never shows an element
    EXPECT_EQ(prompts.messages(),
              std::vector<std::string>{"The page showed no content in time, so the gallery was not built."});
    EXPECT_EQ(pump.sleptMs, 60'000);
    EXPECT_EQ(preview.navigations, std::vector<std::string>{advertisementPageAddress()});

    prompts.shown.clear();
    pump.sleptMs = 0;
    showImages(2);
    // With images present but the page never complete, the wait again ends at 60,000 ms, with
    // kPageLoadTimeout and no log record.
    hidden.readyState = 3;  // never complete
    window->Form_Load();
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{kPageLoadTimeout});
    EXPECT_EQ(pump.sleptMs, 60'000);
    EXPECT_FALSE(fs::exists(logFile()));
}

}  // namespace
}  // namespace tessaly

namespace tessaly {
namespace {

// With --link-gallery, applyLinkGalleryOption sets the launch mode and appends " IV" unless the
// line already ends with it; "ARCHIV" has no space before IV, so it still gets the marker, and an
// empty line stays empty. Without the option the line and the mode are left as they are, even when
// the line's own text contains the option.
TEST(LinkGalleryOption, SetsTheLaunchModeAndTheMarker) {
    struct {
        std::string commandLine;
        bool linkGallery;
        std::string result;
        std::string launchMode;
    } cases[] = {
        {"http://host/page.html", true, "http://host/page.html IV", "LinkImagePreview"},
        {"http://host/page.html IV", true, "http://host/page.html IV", "LinkImagePreview"},
        {"http://host/ARCHIV", true, "http://host/ARCHIV IV", "LinkImagePreview"},
        {"", true, "", "LinkImagePreview"},
        {"http://host/page.html IV", false, "http://host/page.html IV", ""},
        {"http://host/page.html --link-gallery", false, "http://host/page.html --link-gallery", ""},
    };
    for (const auto& c : cases) {
        ProgramArguments arguments;
        arguments.commandLine = c.commandLine;
        if (c.linkGallery) arguments.options["link-gallery"] = "";
        std::string launchMode;
        EXPECT_EQ(applyLinkGalleryOption(arguments, launchMode), c.result);
        EXPECT_EQ(launchMode, c.launchMode) << c.commandLine;
    }
    // The usage text lists the option.
    EXPECT_NE(programUsage().find("--link-gallery"), std::string::npos);
}

}  // namespace
}  // namespace tessaly
