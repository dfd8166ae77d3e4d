#include <gtest/gtest.h>

#include "shared/Text.h"
#include "shared/WaitPump.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

TEST(Text, TrimRemovesBlanksOnly) {
    EXPECT_EQ(text::trim("  a b  "), "a b");
    EXPECT_EQ(text::trim("\ta\t"), "\ta\t");
    EXPECT_EQ(text::trim("    "), "");
}

TEST(Text, ReplaceAllScansLeftToRight) {
    EXPECT_EQ(text::replaceAll("aaa", "aa", "b"), "ba");
    EXPECT_EQ(text::replaceAll("x%20y%20", "%20", " "), "x y ");
}

TEST(Text, DropLastCharsCountsCharactersNotBytes) {
    EXPECT_EQ(text::dropLastChars("abcIV", 3), "ab");
    EXPECT_EQ(text::dropLastChars("\xC3\xA9IV", 3), "");
    EXPECT_EQ(text::charCount("\xC3\xA9IV"), 3u);
}

// Ill-formed UTF-8 becomes U+FFFD, one per maximal ill-formed part, as browsers decode it.
TEST(Text, IllFormedUtf8IsReplaced) {
    const std::string r = "\xEF\xBF\xBD";
    struct {
        std::string in, out;
    } cases[] = {
        {"plain ascii", "plain ascii"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a\x81\\b", "a" + r + "\\b"},           // a stray byte; the backslash after it stays
        {"\xC0\xAF", r + r},                      // overlong '/'
        {"\xE0\x80\xAF", r + r + r},             // overlong, three bytes
        {"\xED\xA0\x80", r + r + r},             // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},     // beyond U+10FFFF
        {"\xE2\x82\"", r + "\""},                 // cut short before a quote
        {"end\xF0\x9F\x98", "end" + r},           // cut short at the end
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text::validUtf8(c.in), c.out);
        EXPECT_EQ(text::isValidUtf8(c.in), c.in == c.out);
        EXPECT_TRUE(text::isValidUtf8(text::validUtf8(c.in)));
    }
}

TEST(WaitWhile, EndsWhenTheConditionEndsOrTheBoundPasses) {
    test::InstantPump pump;
    int polls = 0;
    EXPECT_TRUE(waitWhile(pump, [&] { return ++polls < 3; }, std::chrono::seconds(10)));
    EXPECT_EQ(pump.calls, 2);
    pump = {};
    EXPECT_FALSE(waitWhile(pump, [] { return true; }, std::chrono::seconds(5)));
    EXPECT_EQ(pump.sleptMs, 5000);
}

}  // namespace
}  // namespace tessaly
