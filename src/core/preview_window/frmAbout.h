#pragma once

#include <cstdint>
#include <string>

#include "shared/MduGlobalProcedures.h"
#include "shared/ProcessStarter.h"
#include "shared/Prompts.h"
#include "shared/Registry.h"
#include "shared/Translatable.h"

namespace tessaly {

// The About window's fixed texts; the widget shows them as they are.
constexpr const char* kAboutCaption = "About Ombrel";
constexpr const char* kAboutTitle = "Ombrel";
constexpr const char* kAboutVersion = "Version 1.0";
constexpr const char* kAboutDescription =
    "Norbeck Software Developers makes small desktop companions for the web browser: page tools, image "
    "galleries, slideshows and photo albums.";
constexpr const char* kAboutDisclaimer =
    "This program is protected by copyright law and is provided as is, without warranty of any kind. "
    "Contact: support@tessaly.example";
constexpr const char* kSysInfoUnavailable = TESSALY_TR_NOOP("Messages", "System Information Is Unavailable At This Time");

constexpr std::size_t kRegistryBufferSize = 1024;

// What the About window's widget does for its logic.
class AboutView {
public:
    virtual ~AboutView() = default;
    // Closes (hides) the dialog.
    virtual void closeView() = 0;
};

// The outside parts the About window works with. Any of them may be missing: without prompts no
// message is shown, without a registry no value is found, without a starter nothing starts.
struct AboutServices {
    Prompts* prompts = nullptr;
    Registry* registry = nullptr;
    ProcessStarter* processes = nullptr;
};

// The About window's logic, created (without being shown) the first time it is needed; it stays.
class frmAbout : public Window {
public:
    explicit frmAbout(AboutServices services = {});

    // Starts the system information program, or tells the person it is unavailable. Every failure
    // on the way (no value, no file, the program does not start) ends in that one message.
    void StartSysInfo();

    // Reads a value of the registry. Text values (type 1) come back as their text, without the
    // terminating NUL; 32-bit numbers (type 4) as "&h" followed by the hexadecimal codes of their
    // bytes from the last taken to the first; `value` is left as it was for other types. Returns
    // false, with `value` empty, when the key cannot be opened or the value cannot be read.
    bool GetKeyValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                     std::string& value);

    void cmdOK_Click();
    void cmdSysInfo_Click();

    // Closes the dialog when one is shown; the logic object stays.
    void Unload() override;

    // The widget that shows this window, or nullptr while it is only loaded.
    void attachView(AboutView* view) { m_view = view; }

private:
    void showUnavailable();

    AboutServices m_services;
    AboutView* m_view = nullptr;
};

}  // namespace tessaly
