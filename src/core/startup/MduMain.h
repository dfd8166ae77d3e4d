#pragma once

#include <functional>
#include <string>

#include "browser_host/BrowserHost.h"
#include "shared/AppControl.h"
#include "shared/ProgramTexts.h"
#include "shared/Prompts.h"
#include "shared/SettingsStore.h"
#include "shared/SharedState.h"
#include "shared/ShellOpener.h"

namespace tessaly {

constexpr const char* kLaunchMarker = "IV";
constexpr const char* kSettingsApplication = "Quillet";
constexpr const char* kSettingsSection = "WebSite";
constexpr const char* kSettingsKey = "Url";
constexpr const char* kInvalidArgument = "Invalid procedure call or argument";

// What Main did, so the program knows whether to run its message loop.
enum class StartOutcome {
    PreviewShown,       // the preview window is loaded; run the message loop
    ProductPageOpened,  // empty command line: the product page was opened, end now
    StartWindowShown,   // empty command line: the start window is shown; run the message loop
    NothingToDo,        // the command line was not a launch: end
    Failed              // the start-up handler reported a failure; end unless a window is loaded
};

// The start-up module: reads the command line, records the page address, links to the browser
// window that shows the page and opens the preview window.
class MduMain {
public:
    // `showPreview` creates and shows the preview window modeless; its load step runs inside it.
    MduMain(SharedState& state, SettingsStore& settings, ShellOpener& shell, Prompts& prompts, BrowserHost& host,
            std::function<void()> showPreview);

    StartOutcome Main(const std::string& commandLine);

    // With an empty command line, `showStart` shows the start window instead of the product page
    // being opened in the default browser.
    void setStartWindow(std::function<void()> showStart) { m_showStart = std::move(showStart); }

    // Form A of the lookup: the target is the shared PageAddress itself.
    void FindBrowserWindow();

private:
    SharedState& m_state;
    SettingsStore& m_settings;
    ShellOpener& m_shell;
    Prompts& m_prompts;
    BrowserHost& m_host;
    std::function<void()> m_showPreview;
    std::function<void()> m_showStart;
};

}  // namespace tessaly
