/*
 * Tests the diagnostics hook. A note's text is built only when a sink is set, its filter accepts
 * the area and it has a writer. Each accepted note reaches the writer with its area. The fixture
 * clears the recorded notes and the switch before each test and removes the sink after it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/Diagnostics.h"

// Core's diagnostic notes reach the sink the program sets, and cost nothing when nobody wants them.

namespace tessaly {
namespace {

// Every note the test writer receives, with its area, in the order written.
std::vector<std::pair<DiagnosticArea, std::string>> g_written;
// The switch the test filter reads for Gallery; flipping it between calls shows the filter is
// asked on every diagnose.
bool g_galleryOn = false;

class Diagnostics : public ::testing::Test {
protected:
    void SetUp() override {
        g_written.clear();
        g_galleryOn = false;
    }
    void TearDown() override { setDiagnosticSink({}); }
};

TEST_F(Diagnostics, ANoteIsBuiltOnlyForAnAreaThatIsSwitchedOn) {
    int built = 0;
    auto note = [&] {
        ++built;
        return std::string("gallery of 3 images");
    };

    diagnose(DiagnosticArea::Gallery, note);  // no sink at all
    EXPECT_EQ(built, 0);

    // The first lambda is the filter and the second the writer; only Gallery passes, and only
    // while g_galleryOn is true.
    setDiagnosticSink({[](DiagnosticArea area) { return area == DiagnosticArea::Gallery && g_galleryOn; },
                       [](DiagnosticArea area, const std::string& text) { g_written.emplace_back(area, text); }});
    diagnose(DiagnosticArea::Gallery, note);  // switched off
    EXPECT_EQ(built, 0);

    g_galleryOn = true;
    diagnose(DiagnosticArea::Gallery, note);
    // Albums fails the filter, so this lambda never runs and built stays at 1 from the Gallery
    // note alone.
    diagnose(DiagnosticArea::Albums, [] { return std::string("not wanted"); });
    EXPECT_EQ(built, 1);
    ASSERT_EQ(g_written.size(), 1u);
    EXPECT_EQ(g_written[0].first, DiagnosticArea::Gallery);
    EXPECT_EQ(g_written[0].second, "gallery of 3 images");
}

TEST_F(Diagnostics, ASinkWithoutAWriterTakesNothing) {
    // The filter accepts every area, but with no writer diagnosticsOn still answers false and no
    // note is built.
    setDiagnosticSink({[](DiagnosticArea) { return true; }, nullptr});
    EXPECT_FALSE(diagnosticsOn(DiagnosticArea::Pages));
    int built = 0;
    diagnose(DiagnosticArea::Pages, [&] {
        ++built;
        return std::string();
    });
    EXPECT_EQ(built, 0);
}

}  // namespace
}  // namespace tessaly
