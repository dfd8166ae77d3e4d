/*
 * Checks the slide show page pieces: captions chosen by slide position, and script entries that
 * keep an address inside its quoted string. It also checks the head that declares UTF-8, and the
 * fixed template text with its CR LF line endings and its script functions.
 */
#include <gtest/gtest.h>

#include "page_generators/SlideShowPage.h"
#include "page_generators/SlideShowTemplate.h"

namespace tessaly {
namespace {

TEST(SlideShowPage, CaptionsByPosition) {
    const char* captions[] = {"",           "Office",     "Front left",         "Back left", "Sign",
                              "Front left close up", "Office color board", "Back right", "Back middle", ""};
    // Positions 0 and 9 give an empty caption, and so does the negative position -1 checked after
    // the loop.
    for (std::int16_t position = 0; position <= 9; ++position)
        EXPECT_EQ(SlideCaption(position), captions[position]) << position;
    EXPECT_EQ(SlideCaption(-1), "");
}

TEST(SlideShowPage, AnAddressStaysInsideItsScriptString) {
    struct {
        const char* address;
        const char* entry;
    } cases[] = {
        {"http://host/a.jpg", "SLIDES[3]  =[\"http://host/a.jpg\" , \"Sign\"];\r\n"},
        {"", "SLIDES[3]  =[\"\" , \"Sign\"];\r\n"},
        {"a\"b.jpg", "SLIDES[3]  =[\"a\\\"b.jpg\" , \"Sign\"];\r\n"},
        {"C:\\pics\\x.jpg", "SLIDES[3]  =[\"C:\\\\pics\\\\x.jpg\" , \"Sign\"];\r\n"},
        {"x</script><script>alert(1)//", "SLIDES[3]  =[\"x\\x3c/script>\\x3cscript>alert(1)//\" , \"Sign\"];\r\n"},
        {"line\nbreak", "SLIDES[3]  =[\"line\\nbreak\" , \"Sign\"];\r\n"},
    };
    // Quotes and backslashes get a backslash and a newline becomes \n. Every '<' becomes \x3c, so
    // "</script>" inside an address cannot end the script element early.
    for (const auto& c : cases) EXPECT_EQ(slideShowEntry(3, c.address, "Sign"), c.entry);
}

// The page declares UTF-8 before any value, and a stray byte in an address cannot make a
// browser read the page in another encoding (where it could swallow the escaping backslash).
TEST(SlideShowPage, DeclaresUtf8AndReplacesStrayBytes) {
    EXPECT_TRUE(slideShowHead().starts_with("<html><head><meta charset=\"utf-8\"><title>"));
    // Each stray byte becomes the three-byte replacement character, and the quote after it still
    // keeps its escaping backslash.
    EXPECT_EQ(slideShowEntry(0, "a\x81\"b\xFF", "Office"),
              "SLIDES[0]  =[\"a\xEF\xBF\xBD\\\"b\xEF\xBF\xBD\" , \"Office\"];\r\n");
}

TEST(SlideShowTemplate, EndsWithTheClosingCommentLineAndUsesCrLfThroughout) {
    const std::string& text = SlideShowTemplate();
    ASSERT_GT(text.size(), 9u);
    EXPECT_TRUE(text.starts_with("</td></tr></table>\r\n</td>\r\n</tr>\r\n<tr>\r\n"));
    EXPECT_TRUE(text.ends_with("\r\n// -->\r\n"));
    // Every LF must follow a CR and every CR must come before an LF, so this one pass catches a
    // bare ending of either kind.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
    }
    // Each function is searched for by its full signature, so renaming a parameter also fails the
    // test.
    for (const char* function : {"function startSS()", "function runSS(n)", "function stopSS()", "function nextSS()",
                                 "function prevSS()", "function selected(n)", "function convertAbs(num)",
                                 "function zoom(dim1, dim2)", "function zoomIn(width1, height1)",
                                 "function zoomOut(width1, height1)", "function resetZoom()"})
        EXPECT_NE(text.find(function), std::string::npos) << function;
}

}  // namespace
}  // namespace tessaly
