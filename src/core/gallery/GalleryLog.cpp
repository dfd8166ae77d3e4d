#include "gallery/GalleryLog.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "shared/Failure.h"

namespace tessaly {
namespace {

bool appendTo(const std::filesystem::path& file, const std::string& page) {
    std::ofstream out(file, std::ios::out | std::ios::app | std::ios::binary);
    if (!out) return false;
    out << page << '\n';
    out.close();
    return !out.fail();
}

}  // namespace

std::string AppendGalleryLog(const std::string& page, const std::string& appPath, const std::string& dataFolder) {
    const std::filesystem::path inProgramFolder = std::filesystem::path(appPath) / kGalleryLogName;
    if (!appPath.empty() && appendTo(inProgramFolder, page)) return inProgramFolder.string();
    if (!dataFolder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(dataFolder, ignored);
        const std::filesystem::path inDataFolder = std::filesystem::path(dataFolder) / kGalleryLogName;
        if (appendTo(inDataFolder, page)) return inDataFolder.string();
        throw Failure("The gallery log could not be written to " + inDataFolder.string() + ".");
    }
    throw Failure("The gallery log could not be written to " + inProgramFolder.string() + ".");
}

}  // namespace tessaly
