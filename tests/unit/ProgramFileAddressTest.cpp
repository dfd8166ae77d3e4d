/*
 * Checks that programFileAddress percent-encodes a program folder path before appending the given
 * parts with / separators. It also checks that the slide show toolbar and the post form page write
 * their image addresses in this encoded form.
 */
#include <gtest/gtest.h>

#include "page_generators/PostFormPage.h"
#include "page_generators/SlideShowPage.h"
#include "shared/ProgramFileAddress.h"

namespace tessaly {
namespace {

TEST(programFileAddress, EncodesWhatAnAddressWouldReadOtherwise) {
    struct {
        const char* folder;
        const char* address;
    } cases[] = {
        {"/opt/tessaly", "/opt/tessaly/ps.css"},
        {"/home/me/My Programs", "/home/me/My%20Programs/ps.css"},
        {"/opt/R&D #1", "/opt/R%26D%20%231/ps.css"},
        {"/opt/100%", "/opt/100%25/ps.css"},
        {"/opt/what?", "/opt/what%3F/ps.css"},
        {"/opt/caf\xC3\xA9", "/opt/caf%C3%A9/ps.css"},
        {"/opt/a\"<b>", "/opt/a%22%3Cb%3E/ps.css"},
        {"/opt/v1.2_x-y~z+(c),@:=;!$'*", "/opt/v1.2_x-y~z+(c),@:=;!$'*/ps.css"},
    };
    // Blanks, &, #, %, ?, quotes, angle brackets and bytes above ASCII are encoded. Letters,
    // digits, the / separators and the punctuation in the last folder row stay as written.
    for (const auto& c : cases) EXPECT_EQ(programFileAddress(c.folder, {"ps.css"}), c.address) << c.folder;
    EXPECT_EQ(programFileAddress("/opt/R&D #1", {"Images", "loading.gif"}), "/opt/R%26D%20%231/Images/loading.gif");
}

// Every page that refers to the program folder writes it the same way.
TEST(programFileAddress, IsHowEveryPageWritesTheFolder) {
    const std::string folder = "/opt/R&D #1 %?\xC3\xA9";
    const std::string encoded = "/opt/R%26D%20%231%20%25%3F%C3%A9";
    const std::string toolbar = slideShowToolbar(folder);
    EXPECT_NE(toolbar.find("src=\"" + encoded + "/Images/toolplay.gif\""), std::string::npos) << toolbar;
    // The raw folder must not appear anywhere, which proves the toolbar holds no unencoded copy of
    // it.
    EXPECT_EQ(toolbar.find(folder), std::string::npos);
    const std::string form = postFormPage("t", "http://site/Quillet", "/VideosPage.php?title=", {}, folder);
    EXPECT_NE(form.find("<img src=\"" + encoded + "/Images/loading.gif\"  /> "), std::string::npos) << form;
}

}  // namespace
}  // namespace tessaly
