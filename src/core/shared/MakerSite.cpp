/*
 * Keeps a site root chosen for the run and a conversion for addresses handed to other programs in
 * function-local statics, and builds the site's and the services' addresses from them on every
 * call. MakerSiteRoot prefers the chosen root over the environment variable, so every address
 * follows whatever was set last. Each service address is its environment variable when set and
 * non-empty, else the built-in constant.
 */
#include "shared/MakerSite.h"

#include <cstdlib>
#include <optional>

namespace tessaly {
namespace {

// Set once at start, before any window opens; read on the one user-interface thread.
std::optional<std::string>& chosenRoot() {
    // Created on the first call; holding nothing means no root was chosen for the run.
    static std::optional<std::string> root;
    return root;
}

std::function<std::string(const std::string&)>& otherProgramAddress() {
    static std::function<std::string(const std::string&)> convert;
    return convert;
}

std::string withoutTrailingSlashes(std::string root) {
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

// An unset variable and one set to empty text both give the fallback.
std::string environmentOr(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

}  // namespace

std::string MakerSiteRoot() {
    if (chosenRoot()) return *chosenRoot();
    return withoutTrailingSlashes(environmentOr(kMakerSiteRootEnv, ""));
}

std::string makerSiteDescription() {
    const std::string root = MakerSiteRoot();
    const std::size_t scheme = root.find("://");
    std::string host = scheme == std::string::npos ? root : root.substr(scheme + 3);
    host = host.substr(0, host.find('/'));
    const std::size_t colon = host.rfind(':');
    const std::string name = host.starts_with("[") ? host.substr(0, host.find(']') + 1)
                             : colon == std::string::npos ? host
                                                          : host.substr(0, colon);
    if (name == "127.0.0.1" || name == "localhost" || name == "[::1]" || root.starts_with("file:"))
        return "Tessaly's own site on this computer";
    return "the maker's site at " + host;
}

void useMakerSiteRoot(std::string root) {
    // Empty text clears the choice, so MakerSiteRoot reads the environment again; a root given
    // here wins over the variable.
    if (root.empty())
        chosenRoot().reset();
    else
        chosenRoot() = withoutTrailingSlashes(std::move(root));
}

std::string addressForOtherPrograms(const std::string& address) {
    // With no conversion registered, the address is handed on unchanged.
    return otherProgramAddress() ? otherProgramAddress()(address) : address;
}

void useAddressesForOtherPrograms(std::function<std::string(const std::string&)> convert) {
    otherProgramAddress() = std::move(convert);
}

std::string configuredRemoteSiteRoot(SettingsStore& settings) {
    // The environment variable wins over the setting; the root chosen with useMakerSiteRoot is not
    // consulted here.
    std::string root = environmentOr(kMakerSiteRootEnv, "");
    if (root.empty())
        root = settings.getSetting(kSiteRootSettingApplication, kSiteRootSettingSection, kSiteRootSettingKey)
                   .value_or("");
    return withoutTrailingSlashes(root);
}

std::string siteBase() { return MakerSiteRoot() + "/Quillet"; }

std::string productPageAddress() { return MakerSiteRoot() + "/Tessaly.html"; }

std::string ToolWrapperPrefix() { return MakerSiteRoot() + "/Quillet/FreeTessaly.php?url="; }

std::string advertisementPageAddress() { return MakerSiteRoot() + "/Quillet Winner Small.html"; }

std::string WhoisServiceBase() { return environmentOr(kWhoisServiceEnv, kWhoisServiceBase); }

std::string SpeedTestServiceAddress() { return environmentOr(kSpeedTestServiceEnv, kSpeedTestServiceAddress); }

std::string IpLocationServiceAddress() { return environmentOr(kIpLocationServiceEnv, kIpLocationServiceAddress); }

std::string PdfServiceBase() { return environmentOr(kPdfServiceEnv, kPdfServiceBase); }

std::string privatePlayerBase() { return environmentOr(kPrivatePlayerEnv, kPrivatePlayerBase); }

}  // namespace tessaly
