/*
 * Handles a launch from the command line. An empty line first stores the site's base address if
 * none was saved, then shows the start window or opens the product page. A line ending in the
 * launch marker has its page address recorded in the shared state, a matching browser window
 * looked up and the preview shown. Any other line does nothing. Failures are shown through
 * `m_prompts`, and the outcome tells the caller whether to run its message loop.
 */
#include "startup/MduMain.h"

#include "shared/ShowFailure.h"
#include "shared/Failure.h"
#include "shared/MakerSite.h"
#include "shared/Text.h"
#include "startup/NormalizeAddress.h"

namespace tessaly {

MduMain::MduMain(SharedState& state, SettingsStore& settings, ShellOpener& shell, Prompts& prompts,
                 BrowserHost& host, std::function<void()> showPreview)
    : m_state(state),
      m_settings(settings),
      m_shell(shell),
      m_prompts(prompts),
      m_host(host),
      m_showPreview(std::move(showPreview)) {}

StartOutcome MduMain::Main(const std::string& commandLine) {
    try {
        // The base address is made and saved before the command line is read, so every outcome,
        // failure included, leaves it set.
        if (m_state.SiteBaseUrl.empty()) {
            m_state.SiteBaseUrl = siteBase();
            m_settings.saveSetting(kSettingsApplication, kSettingsSection, kSettingsKey, m_state.SiteBaseUrl);
        }
        if (text::trim(commandLine).empty()) {
            if (m_showStart) {
                m_showStart();
                return StartOutcome::StartWindowShown;
            }
            m_shell.open(productPageAddress());
            return StartOutcome::ProductPageOpened;
        }
        if (!std::string_view(commandLine).ends_with(kLaunchMarker)) return StartOutcome::NothingToDo;

        // Three characters go, whatever precedes the marker: callers pass the blank themselves.
        if (text::charCount(commandLine) < 3) throw Failure(kInvalidArgument, 5);
        // Three characters are dropped: the marker and the blank before it. `PageUrl` keeps the
        // full address.
        m_state.PageAddress = text::trim(text::dropLastChars(commandLine, 3));
        m_state.PageUrl = m_state.PageAddress;
        const auto lastDoubleSlash = m_state.PageAddress.rfind("//");
        if (lastDoubleSlash != std::string::npos) m_state.PageAddress = m_state.PageAddress.substr(lastDoubleSlash + 2);

        // A browser that cannot be reached is reported, but the window still opens unlinked: the
        // tools that do not need the page's window stay usable.
        try {
            FindBrowserWindow();
        } catch (const std::exception& failure) {
            // A failed lookup leaves no half-found window behind before the preview opens.
            m_state.CurrentBrowser = nullptr;
            showFailure(m_prompts, failure);
        }
        m_showPreview();
        return StartOutcome::PreviewShown;
    } catch (const std::exception& failure) {
        showFailure(m_prompts, failure);
        return StartOutcome::Failed;
    }
}

void MduMain::FindBrowserWindow() { lookUpBrowserWindow(m_host, m_state.PageAddress, m_state.CurrentBrowser); }

}  // namespace tessaly
