#include "preview_window/frmAbout.h"

#include <filesystem>

#include "shared/ProgramTexts.h"

namespace tessaly {
namespace {

// A normal file (not a folder) at that path.
bool fileExists(const std::string& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

std::string hexWithoutLeadingZeros(unsigned char code) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    if (code >= 16) out += digits[code / 16];
    out += digits[code % 16];
    return out;
}

}  // namespace

frmAbout::frmAbout(AboutServices services) : m_services(services) {}

void frmAbout::cmdOK_Click() { Unload(); }

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::Unload() {
    if (m_view) m_view->closeView();
}

void frmAbout::showUnavailable() {
    if (m_services.prompts)
        m_services.prompts->messageBox(kSysInfoUnavailable, kProgramTitle, MsgIcon::None, MsgButtons::Ok);
}

void frmAbout::StartSysInfo() {
    try {
        std::string program;
        // A registered program path is started as it is, without checking that the file exists.
        if (!GetKeyValue(HKEY_LOCAL_MACHINE, kSysInfoKey, kSysInfoValue, program)) {
            if (GetKeyValue(HKEY_LOCAL_MACHINE, kSysInfoLocationKey, kSysInfoLocationValue, program) &&
                fileExists(program + kSysInfoProgramFile)) {
                program += kSysInfoProgramFile;
            } else {
                showUnavailable();
                return;
            }
        }
        if (!m_services.processes || !m_services.processes->startDetached(program, {})) showUnavailable();
    } catch (const std::exception&) {
        showUnavailable();
    }
}

bool frmAbout::GetKeyValue(std::uint32_t root, const std::string& keyPath, const std::string& valueName,
                           std::string& value) {
    std::unique_ptr<RegistryKey> key =
        m_services.registry ? m_services.registry->openKey(root, keyPath, KEY_ALL_ACCESS_NO_DELETE) : nullptr;
    if (!key) {
        value.clear();
        return false;
    }
    const std::optional<RegistryData> data = key->queryValue(valueName, kRegistryBufferSize);
    if (!data) {
        value.clear();
        return false;  // the key closes as it goes
    }

    // The value's characters, without the NUL that normally ends a stored text. A value of size 0
    // has no character to look at and gives empty text.
    std::string text(data->bytes.begin(), data->bytes.end());
    if (!text.empty() && text.back() == '\0') text.pop_back();

    if (data->type == REG_SZ) {
        value = text;
    } else if (data->type == REG_DWORD) {
        std::string hex = "&h";
        for (auto it = text.rbegin(); it != text.rend(); ++it) hex += hexWithoutLeadingZeros(static_cast<unsigned char>(*it));
        value = hex;
    }
    return true;
}

}  // namespace tessaly
