/*
 * Builds the slideshow page from its generator pieces (head, one entry per slide, toolbar,
 * template and end), writes it into a WebEngineBrowser's document and then checks what the page's
 * own scripts do by evaluating JavaScript in it. The fixture's show() has to run before any script
 * call, because it clears, writes and closes the document and then waits until the browser is no
 * longer busy. The helpers stage(), current() and stageSize() read the stage image and the
 * current-slide field back through runPageScript.
 */
#include <gtest/gtest.h>

#include <QSize>
#include <QUrl>
#include <QWebEnginePage>

#include "page_generators/SlideShowPage.h"
#include "page_generators/SlideShowTemplate.h"
#include "support/GuiHelpers.h"
#include "webengine/PageScript.h"
#include "webengine/WebEngineBrowser.h"

// The slideshow page playing in Qt WebEngine: written into an embedded browser control as the
// preview window writes it, and driven through the page's own functions.

namespace tessaly {
namespace {

// Turns slide number i into a local file address under the test data's slides folder, so that
// stage() can be matched by its "/slideN.png" ending.
std::string slideAddress(int i) {
    return QUrl::fromLocalFile(QString(TESSALY_TEST_DATA "/slides/slide%1.png").arg(i)).toString().toStdString();
}

class SlideShowPlaying : public ::testing::Test {
protected:
    QWebEnginePage page;
    WebEngineBrowser browser{&page, TESSALY_RESOURCE_DIR};

    void show(const std::vector<std::string>& addresses) {
        std::string html = slideShowHead();
        // Entry i gets caption i % 8 + 1, so the captions run 1 to 8 and start again at 1 with the
        // ninth slide.
        for (std::size_t i = 0; i < addresses.size(); ++i)
            html += slideShowEntry(static_cast<std::int32_t>(i), addresses[i], SlideCaption(std::int16_t(i % 8 + 1)));
        html += slideShowToolbar(TESSALY_RESOURCE_DIR) + SlideShowTemplate() + slideShowEnd();
        // The page is replaced by clear, write and close in that order; the wait on Busy()
        // afterwards keeps the tests from querying a half-written page.
        browser.Document()->clear();
        browser.Document()->write(html);
        browser.Document()->close();
        ASSERT_TRUE(test::pumpUntil([&] { return !browser.Busy(); }, 15000));
    }
    QVariant js(const QString& script) { return runPageScript(&page, script); }
    QString stage() { return js("document.images['stage'].src").toString(); }
    QString current() { return js("document.forms['_slideShow'].currSlide.value").toString(); }
    QSize stageSize() {
        return QSize(js("document.images['stage'].width").toInt(), js("document.images['stage'].height").toInt());
    }
    // Polls for up to 5 seconds, since the stage can change after a call has returned, as the
    // timer case shows.
    bool stageShows(int slide) {
        return test::pumpUntil([&] { return stage().endsWith(QString("/slide%1.png").arg(slide)); }, 5000);
    }
};

TEST_F(SlideShowPlaying, StartsAtTheSecondSlideAndStepsWrapAround) {
    show({slideAddress(1), slideAddress(2), slideAddress(3)});
    // The display time starts at 4 seconds, which the timer case depends on.
    EXPECT_EQ(js("f.delay.value").toString(), "4");
    ASSERT_TRUE(stageShows(2)) << stage().toStdString();
    EXPECT_EQ(current(), "1");

    // Each step gives the call, the one-based slide the stage must then show and the zero-based
    // currSlide value. Starting from slide 2, nextSS goes to 3 and then wraps to 1, and prevSS
    // wraps back from 1 to 3.
    struct {
        const char* call;
        int slide;
        const char* index;
    } steps[] = {
        {"nextSS()", 3, "2"}, {"nextSS()", 1, "0"}, {"prevSS()", 3, "2"}, {"prevSS()", 2, "1"}, {"selected(0)", 1, "0"},
    };
    for (const auto& s : steps) {
        js(s.call);
        EXPECT_TRUE(stage().endsWith(QString("/slide%1.png").arg(s.slide))) << s.call << " " << stage().toStdString();
        EXPECT_EQ(current(), s.index) << s.call;
    }

    // All nine toolbar pictures load from the program folder.
    EXPECT_EQ(js("Array.prototype.filter.call(document.images, function (i) { return i.src.indexOf('/Images/tool') > 0 "
                 "&& i.naturalWidth > 0; }).length")
                  .toInt(),
              10);
}

TEST_F(SlideShowPlaying, ZoomStepsStopBeforeANegativeSizeAndResetGivesTheStageSize) {
    show({slideAddress(1), slideAddress(2)});
    // resetZoom gives the 600 x 450 stage; stopSS comes first so that no timer step runs while
    // sizes are read.
    js("stopSS(), resetZoom()");
    EXPECT_EQ(stageSize(), QSize(600, 450));
    js("zoomOut(zW, zH), zoomOut(zW, zH)");
    EXPECT_EQ(stageSize(), QSize(680, 510)) << "the enlarge button adds 40 x 30";
    js("resetZoom()");
    // Each zoomIn takes 40 x 30 off. Since 600 / 40 and 450 / 30 are both 15, fifteen steps reach
    // exactly 0 x 0.
    for (int i = 0; i < 15; ++i) js("zoomIn(zW, zH)");
    EXPECT_EQ(stageSize(), QSize(0, 0));
    js("zoomIn(zW, zH)");
    EXPECT_EQ(stageSize(), QSize(0, 0)) << "a further step would be negative";
    // zoom(dx, dy) is taken from the stage size, not from the current size: from 0 x 0, zoom(0, 0)
    // gives 600 x 450 again.
    js("zoom(0, 0)");
    EXPECT_EQ(stageSize(), QSize(600, 450));
    js("zoom(-40, -30)");
    EXPECT_EQ(stageSize(), QSize(560, 420));
}

TEST_F(SlideShowPlaying, OneSlideKeepsShowingTheSame) {
    // With a single slide the show starts at index 0, and nextSS keeps it there.
    show({slideAddress(3)});
    ASSERT_TRUE(stageShows(3));
    EXPECT_EQ(current(), "0");
    js("nextSS()");
    EXPECT_EQ(current(), "0");
}

TEST_F(SlideShowPlaying, TheTimerChangesTheSlideAfterTheDisplayTimeAndOneStopEndsIt) {
    show({slideAddress(1), slideAddress(2), slideAddress(3)});
    ASSERT_TRUE(stageShows(2));
    // 3 seconds is short of the 4-second delay, so slide 2 must still show; stageShows then waits
    // up to 5 more seconds for slide 3.
    test::pumpFor(3000);
    EXPECT_TRUE(stage().endsWith("/slide2.png")) << "still shown before 4 seconds";
    EXPECT_TRUE(stageShows(3)) << "the next slide after 4 seconds";

    // Play pressed twice, then Stop once: the show stands still.
    js("startSS(), startSS(), stopSS()");
    test::pumpFor(4500);
    EXPECT_TRUE(stage().endsWith("/slide3.png")) << stage().toStdString();
}

TEST_F(SlideShowPlaying, AddressesWithQuotesAndBackslashesStayData) {
    // One address carries a quote and a backslash, the other a closing script tag followed by a
    // script. Both must come back unchanged from the SLIDES array, and the second must not run.
    show({"a\"b\\c.png", "x</script><script>window.injected=1</script>.png"});
    EXPECT_EQ(js("SLIDES.length").toInt(), 2);
    EXPECT_EQ(js("SLIDES[0][0]").toString(), "a\"b\\c.png");
    EXPECT_EQ(js("SLIDES[1][0]").toString(), "x</script><script>window.injected=1</script>.png");
    // Entry 1 got SlideCaption(2) from i % 8 + 1.
    EXPECT_EQ(js("SLIDES[1][1]").toString(), "Front left");
    EXPECT_FALSE(js("!!window.injected").toBool());
}

}  // namespace
}  // namespace tessaly
