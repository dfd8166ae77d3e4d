/*
 * Decides whether an address is a video address: VideoDomain must appear past index 0.
 */
#include "page_generators/VideoPage.h"

#include "shared/MakerSite.h"

namespace tessaly {

bool IsVideoAddress(const std::string& address) {
    const auto at = address.find(VideoDomain);
    return at != std::string::npos && at > 0;
}

}  // namespace tessaly
