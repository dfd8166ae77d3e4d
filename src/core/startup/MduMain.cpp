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

StartOutcome MduMain::Main(const std::string& commandLine) { return Main(readCommandLine(commandLine)); }

StartOutcome MduMain::Main(const CommandLineStart& start) {
    try {
        if (m_state.SiteBaseUrl.empty()) {
            m_state.SiteBaseUrl = siteBase();
            m_settings.saveSetting(kSettingsApplication, kSettingsSection, kSettingsKey, m_state.SiteBaseUrl);
        }
        switch (start.kind) {
        case CommandLineStart::Kind::ProductPage:
            if (m_showStart) {
                m_showStart();
                return StartOutcome::StartWindowShown;
            }
            m_shell.open(productPageAddress());
            return StartOutcome::ProductPageOpened;
        case CommandLineStart::Kind::Nothing:
            return StartOutcome::NothingToDo;
        case CommandLineStart::Kind::Invalid:
            throw Failure(kInvalidArgument, 5);
        case CommandLineStart::Kind::Page:
            break;
        }
        m_state.PageUrl = start.page.address;
        m_state.PageAddress = start.page.pageKey;
        m_tabId = start.page.tabId;

        // A browser that cannot be reached is reported, but the window still opens unlinked: the
        // tools that do not need the page's window stay usable.
        try {
            FindBrowserWindow();
        } catch (const std::exception& failure) {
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

void MduMain::FindBrowserWindow() { lookUpStartWindow(m_host, m_tabId, m_state.PageAddress, m_state.CurrentBrowser); }

}  // namespace tessaly
