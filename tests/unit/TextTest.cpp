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
