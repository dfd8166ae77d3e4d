/*
 * Tests MduMain::Main, which reads a command line and returns a StartOutcome. If the line ends in
 * "IV", the last three characters are dropped and the rest is trimmed; it becomes PageUrl, and
 * PageAddress is taken from it. The host's windows are then searched for that page, and the
 * preview callback runs. An empty line opens the product page, or the start window if one has been
 * set. Failures are shown as one prompt. The settings entry and SiteBaseUrl are written on every
 * start.
 */
#include <gtest/gtest.h>

#include "browser_host/MemoryBrowserHost.h"
#include "shared/MakerSite.h"
#include "startup/MduMain.h"
#include "support/TestDoubles.h"

namespace tessaly {
namespace {

struct StartCase {
    const char* name;
    std::string commandLine;
    StartOutcome outcome;
    std::string pageUrl;
    std::string pageAddress;
    bool productPage;
    std::string message;  // the start-up handler's message, if any
};

class MainTest : public ::testing::TestWithParam<StartCase> {
protected:
    SharedState state;
    test::MemorySettings settings;
    test::RecordingShell shell;
    test::ScriptedPrompts prompts;
    MemoryBrowserHost host;
    int shown = 0;
    // main is declared last because members are built in declaration order: the state, settings,
    // shell, prompts and host it refers to already exist.
    MduMain main{state, settings, shell, prompts, host, [this] { ++shown; }};
};

TEST_P(MainTest, CommandLineDecidesWhatHappens) {
    const auto& c = GetParam();
    EXPECT_EQ(main.Main(c.commandLine), c.outcome);
    EXPECT_EQ(state.PageUrl, c.pageUrl);
    EXPECT_EQ(state.PageAddress, c.pageAddress);
    // The preview callback runs only for PreviewShown, and only once.
    EXPECT_EQ(shown, c.outcome == StartOutcome::PreviewShown ? 1 : 0);
    EXPECT_EQ(shell.opened.size(), c.productPage ? 1u : 0u);
    if (c.productPage) {
        EXPECT_EQ(shell.opened[0], MakerSiteRoot() + "/Tessaly.html");
    }
    // The settings entry is written on every start, whatever the command line.
    EXPECT_EQ(settings.values.at("Quillet/WebSite/Url"), MakerSiteRoot() + "/Quillet");
    EXPECT_EQ(state.SiteBaseUrl, MakerSiteRoot() + "/Quillet");
    if (c.message.empty()) {
        EXPECT_TRUE(prompts.shown.empty());
    } else {
        ASSERT_EQ(prompts.shown.size(), 1u);
        EXPECT_EQ(prompts.shown[0].text, c.message);
        EXPECT_EQ(prompts.shown[0].title, "Varrow");
        EXPECT_EQ(prompts.shown[0].icon, MsgIcon::None);
    }
}

// 100,000 characters get through whole, so the line length has no cap.
const std::string kLong(100000, 'a');

INSTANTIATE_TEST_SUITE_P(
    Shapes, MainTest,
    ::testing::Values(
        StartCase{"web", "http://host/dir/page.html IV", StartOutcome::PreviewShown, "http://host/dir/page.html",
                  "host/dir/page.html", false, ""},
        StartCase{"doubleSlashInPath", "http://host/x//y.html IV", StartOutcome::PreviewShown,
                  "http://host/x//y.html", "y.html", false, ""},
        StartCase{"localPathWithBlanks", "C:\\My Pages\\p.htm IV", StartOutcome::PreviewShown,
                  "C:\\My Pages\\p.htm", "C:\\My Pages\\p.htm", false, ""},
        StartCase{"fileAddress", "file:///C:/dir/page.htm IV", StartOutcome::PreviewShown,
                  "file:///C:/dir/page.htm", "C:/dir/page.htm", false, ""},
        StartCase{"abcIV", "abcIV", StartOutcome::PreviewShown, "ab", "ab", false, ""},
        StartCase{"blankIV", " IV", StartOutcome::PreviewShown, "", "", false, ""},
        StartCase{"paddedAddress", "   http://h/p  IV", StartOutcome::PreviewShown, "http://h/p", "h/p", false, ""},
        StartCase{"lowerCaseMarker", "http://h/p iv", StartOutcome::NothingToDo, "", "", false, ""},
        StartCase{"trailingBlank", "http://h/p IV ", StartOutcome::NothingToDo, "", "", false, ""},
        StartCase{"addressAlone", "http://h/p", StartOutcome::NothingToDo, "", "", false, ""},
        StartCase{"empty", "", StartOutcome::ProductPageOpened, "", "", true, ""},
        StartCase{"blanksOnly", "     ", StartOutcome::ProductPageOpened, "", "", true, ""},
        StartCase{"markerAlone", "IV", StartOutcome::Failed, "", "", false, "Invalid procedure call or argument"},
        StartCase{"veryLong", kLong + " IV", StartOutcome::PreviewShown, kLong, kLong, false, ""},
        StartCase{"veryLongNoMarker", kLong, StartOutcome::NothingToDo, "", "", false, ""},
        // Three characters go: a multi-byte character before the marker goes whole.
        StartCase{"nonAsciiBeforeMarker", "http://h/caf\xC3\xA9IV", StartOutcome::PreviewShown, "http://h/caf",
                  "h/caf", false, ""},
        StartCase{"nonAscii", "http://h/\xE6\x97\xA5\xE6\x9C\xAC.html IV", StartOutcome::PreviewShown,
                  "http://h/\xE6\x97\xA5\xE6\x9C\xAC.html", "h/\xE6\x97\xA5\xE6\x9C\xAC.html", false, ""},
        StartCase{"controlCharacters", std::string("http://h/\x01\t\x7f IV"), StartOutcome::PreviewShown,
                  std::string("http://h/\x01\t\x7f"), std::string("h/\x01\t\x7f"), false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The program gives an empty command line its start window: nothing goes to the default browser,
// and the settings entry is still written.
TEST(MainLookup, AnEmptyCommandLineShowsTheStartWindowWhenThereIsOne) {
    SharedState state;
    test::MemorySettings settings;
    test::RecordingShell shell;
    test::ScriptedPrompts prompts;
    MemoryBrowserHost host;
    int started = 0;
    MduMain main(state, settings, shell, prompts, host, [] {});
    // A start window takes the place of the product page for empty and blank lines.
    main.setStartWindow([&] { ++started; });
    for (const char* line : {"", "   "}) EXPECT_EQ(main.Main(line), StartOutcome::StartWindowShown);
    EXPECT_EQ(main.Main("http://h/p"), StartOutcome::NothingToDo);
    // One start per empty line: the counter is never reset, so the two lines give 2.
    EXPECT_EQ(started, 2);
    EXPECT_TRUE(shell.opened.empty());
    EXPECT_EQ(settings.values.at("Quillet/WebSite/Url"), MakerSiteRoot() + "/Quillet");
}

// Two windows show the page. The one added first, not the last, becomes CurrentBrowser.
TEST(MainLookup, FindsTheFirstWindowShowingThePage) {
    SharedState state;
    test::MemorySettings settings;
    test::RecordingShell shell;
    test::ScriptedPrompts prompts;
    MemoryBrowserHost host;
    host.addWindow("http://other/page.html");
    auto first = host.addWindow("http://host/page.html");
    host.addWindow("http://host/page.html");
    MduMain main(state, settings, shell, prompts, host, [] {});
    main.Main("http://host/page.html IV");
    EXPECT_EQ(state.CurrentBrowser, first);
}

TEST(MainLookup, AnUnreachableHostIsReportedAndTheWindowStillOpens) {
    SharedState state;
    test::MemorySettings settings;
    test::RecordingShell shell;
    test::ScriptedPrompts prompts;
    MemoryBrowserHost host;
    // A failing host makes the window lookup fail. Its text is shown as a prompt, CurrentBrowser
    // stays null, and the preview still opens.
    host.failure = "No browser answers on 127.0.0.1:9222.";
    int shown = 0;
    MduMain main(state, settings, shell, prompts, host, [&] { ++shown; });
    EXPECT_EQ(main.Main("http://host/page.html IV"), StartOutcome::PreviewShown);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(state.CurrentBrowser, nullptr);
    EXPECT_EQ(prompts.messages(), std::vector<std::string>{"No browser answers on 127.0.0.1:9222."});
}

TEST(MainLookup, ASettingsFailureGoesToTheStartupHandler) {
    SharedState state;
    test::MemorySettings settings;
    settings.failWrites = true;
    test::RecordingShell shell;
    test::ScriptedPrompts prompts;
    MemoryBrowserHost host;
    int shown = 0;
    // A failed settings write ends the start before the preview, with a single prompt.
    MduMain main(state, settings, shell, prompts, host, [&] { ++shown; });
    EXPECT_EQ(main.Main("http://host/page.html IV"), StartOutcome::Failed);
    EXPECT_EQ(shown, 0);
    ASSERT_EQ(prompts.shown.size(), 1u);
    EXPECT_EQ(prompts.shown[0].title, "Varrow");
}

}  // namespace
}  // namespace tessaly
