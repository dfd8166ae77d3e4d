#include "shared/MakerSite.h"

#include <cstdlib>

namespace tessaly {

std::string MakerSiteRoot() {
    const char* overridden = std::getenv(kMakerSiteRootEnv);
    std::string root = overridden && *overridden ? overridden : kDefaultMakerSiteRoot;
    while (!root.empty() && root.back() == '/') root.pop_back();
    return root;
}

std::string SiteBase() { return MakerSiteRoot() + "/Quillet"; }

std::string ProductPageAddress() { return MakerSiteRoot() + "/Tessaly.html"; }

std::string ToolWrapperPrefix() { return MakerSiteRoot() + "/Quillet/FreeTessaly.php?url="; }

std::string AdvertisementPageAddress() { return MakerSiteRoot() + "/Quillet Winner Small.html"; }

}  // namespace tessaly
