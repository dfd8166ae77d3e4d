/*
 * Checks how the preview window builds the video page, reports a missing browser, and writes the
 * page into its preview browser. Also checks IsVideoAddress and the escaping done by postFormPage.
 * The VideoPage fixture takes its shared parts from test::PreviewLogicParts, sets a program folder
 * and site address, and links the state to one in-memory browser window whose document elements
 * each test fills. BuildVideoPage only sets state.PageHtml, and WritePreviewDocument is the
 * separate call that writes it out.
 */
#include <gtest/gtest.h>

#include "browser_host/MemoryBrowserHost.h"
#include "page_generators/PostFormPage.h"
#include "page_generators/VideoPage.h"
#include "preview_window/frmPreviewImages.h"
#include "shared/Failure.h"
#include "support/ExpectedFile.h"
#include "shared/Text.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

class VideoPage : public ::testing::Test, protected test::PreviewLogicParts {
protected:
    std::shared_ptr<MemoryBrowserWindow> page;

    void SetUp() override {
        state.AppPath = "/opt/tessaly";
        state.SiteBaseUrl = "http://127.0.0.1:9/Quillet";
        // makeWindow runs after AppPath and SiteBaseUrl are set and before the page window becomes
        // CurrentBrowser.
        makeWindow();
        page = host.addWindow("http://host/page.html");
        state.CurrentBrowser = page;
    }

    // Appends to the end of the element list, so the order of add calls is document order.
    void add(const char* tag, const char* src) { 
        MemoryElement e;
        e.tag = tag;
        e.src = src;
        page->document->elements.push_back(e);
    }
};

TEST_F(VideoPage, IsBuiltFromTheCollectionItSearches) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> elements;
        const char* expectedFile;
    } cases[] = {
        {"two player embeds among other elements, in document order",
         {{"embed", "http://www.youtube.com/v/abc123?fs=1"},
          {"embed", "http://example.com/movie.swf"},
          {"iframe", "https://www.youtube.com/embed/notread"},
          {"embed", "http://www.youtube.com/v/XYZ_9"}},
         "generators/video-embeds.html"},
        {"frames when there are no embeds; another scheme or host form goes in whole",
         {{"iframe", "https://www.youtube.com/embed/dQw4w9WgXcQ"},
          {"iframe", "https://example.com/frame.html"},
          {"iframe", "http://youtube.com/embed/other"},
          {"iframe", "youtube.com/embed/atfirstcharacter"}},
         "generators/video-iframes.html"},
        {"embeds that are not videos hide the frames that are",
         {{"embed", "http://example.com/movie.swf"}, {"iframe", "https://www.youtube.com/embed/dQw4w9WgXcQ"}},
         "generators/video-none.html"},
        {"no elements at all", {}, "generators/video-none.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        page->document->elements.clear();
        for (const auto& [tag, src] : c.elements) add(tag, src);
        // PageHtml is reset to "before" so that a build that leaves it alone fails the file
        // comparison.
        state.PageHtml = "before";
        EXPECT_TRUE(window->BuildVideoPage());
        test::expectSameAsFile(state.PageHtml, c.expectedFile);
        EXPECT_TRUE(prompts.shown.empty());
        EXPECT_EQ(preview.document->writes, 0) << "the page is only kept";
    }
}

TEST_F(VideoPage, WithoutABrowserWindowOnlyTheMessageShows) {
    state.CurrentBrowser.reset();
    state.PageHtml = "before";
    EXPECT_FALSE(window->BuildVideoPage());
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].text, "Sorry,Youtube Preview cannot be created.");
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
    EXPECT_EQ(prompts.shown[0].icon, MsgIcon::Exclamation);
    // With no browser the build returns false, shows one exclamation message titled Varrow, and
    // leaves PageHtml as it was.
    EXPECT_EQ(state.PageHtml, "before");
}

TEST_F(VideoPage, AFailingDocumentReachesTheCaller) {
    // A set failure makes the document throw, and BuildVideoPage lets the Failure reach the
    // caller.
    page->document->failure = "The tab was closed.";
    EXPECT_THROW(window->BuildVideoPage(), Failure);
}

TEST_F(VideoPage, WrittenIntoThePreviewBrowserAsOneDocument) {
    add("embed", "http://www.youtube.com/v/abc");
    ASSERT_TRUE(window->BuildVideoPage());
    window->WritePreviewDocument();
    EXPECT_EQ(preview.document->shownText, state.PageHtml);
    // Exactly one clear and one close show that the page is written as a single document.
    EXPECT_EQ(preview.document->clears, 1);
    EXPECT_EQ(preview.document->closes, 1);
}

// A match counts only after the first character and is case-sensitive. An address starting with
// "youtube.com" is false while "xyoutube.com" is true, and the nocookie host does not match.
TEST(IsVideoAddress, FindsTheDomainAfterTheFirstCharacter) {
    struct {
        const char* address;
        bool video;
    } cases[] = {
        {"http://www.youtube.com/v/abc", true},
        {"https://www.youtube.com/embed/abc", true},
        {"xyoutube.com", true},
        {"youtube.com/v/abc", false},
        {"http://www.YouTube.com/v/abc", false},
        {"https://www.youtube-nocookie.com/embed/abc", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsVideoAddress(c.address), c.video) << c.address;
}

TEST(postFormPage, ValuesThatWouldBreakThePageArriveWhole) {
    // The title is HTML-escaped inside <title> and percent-encoded for &, #, + and % in the action
    // query, with its blanks left as they are. Field values are HTML-escaped inside their value
    // attributes.
    const std::string page =
        postFormPage("Tom & Jerry #1 + 100%", "http://127.0.0.1:9/Quillet", kImagesPagePath,
                     {{"websites", "a.com/?q=\"x\"&y=<b>"}}, "/opt/tessaly");
    EXPECT_NE(page.find("<title>Tom &amp; Jerry #1 + 100%</title>"), std::string::npos) << page;
    EXPECT_NE(page.find("action=\"http://127.0.0.1:9/Quillet/ImagesPage.php?title=Tom %26 Jerry %231 %2B 100%25\""),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("value= \"a.com/?q=&quot;x&quot;&amp;y=&lt;b&gt;\">"), std::string::npos) << page;
}

TEST(postFormPage, DeclaresUtf8AndReplacesStrayBytes) {
    // Stray bytes in the title and values become the replacement character, but the folder's stray
    // byte is percent-encoded as %FF, so the whole page stays valid UTF-8.
    const std::string page = postFormPage("t\xE9", "s", kImagesPagePath, {{"websites", "a\x81\"b"}}, "/opt/t\xFF");
    EXPECT_TRUE(page.starts_with("<html><head><meta charset=\"utf-8\"> <title>t\xEF\xBF\xBD</title>")) << page;
    EXPECT_NE(page.find("value= \"a\xEF\xBF\xBD&quot;b\">"), std::string::npos) << page;
    EXPECT_NE(page.find("/opt/t%FF/Images/loading.gif"), std::string::npos) << page;
    EXPECT_TRUE(text::isValidUtf8(page));
}

TEST(postFormPage, AProgramFolderIsWrittenAsAFileAddressPart) {
    // # and the quote in the folder are percent-encoded, so they cannot end the src attribute or
    // start a fragment.
    const std::string page = postFormPage("", "s", kVideosPagePath, {}, "/home/a#b/te\"ss");
    EXPECT_NE(page.find("<img src=\"/home/a%23b/te%22ss/Images/loading.gif\"  /> "), std::string::npos) << page;
}

}  // namespace
}  // namespace tessaly
