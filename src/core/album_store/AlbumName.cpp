#include "album_store/AlbumName.h"

namespace tessaly {

std::string shortAlbumName(std::string_view name, std::size_t maxChars) {
    std::size_t chars = 0;
    for (std::size_t at = 0; at < name.size(); ++at) {
        // A character starts at every byte that is not a UTF-8 continuation byte.
        if ((static_cast<unsigned char>(name[at]) & 0xC0) == 0x80) continue;
        if (chars == maxChars) return std::string(name.substr(0, at)) + "\xE2\x80\xA6";
        ++chars;
    }
    return std::string(name);
}

}  // namespace tessaly
