#include "gallery/GalleryLog.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "shared/Failure.h"

namespace tessaly {
namespace {

[[noreturn]] void fail(const std::string& path, int error) {
    throw Failure("The gallery could not be saved in " + path + ": " + std::strerror(error) + ".");
}

std::FILE* openForAppending(const std::string& path) { return std::fopen(path.c_str(), "ab"); }

// Writes the record into a file opened for appending, then closes it. On any failed write, flush
// or close the file is cut back to `before`, its length before the record.
void appendOpened(std::FILE* file, const std::string& path, std::uintmax_t before, const std::string& record) {
    errno = 0;
    bool written = std::fwrite(record.data(), 1, record.size(), file) == record.size() &&
                   std::fputc('\n', file) != EOF && std::fflush(file) == 0;
    int error = errno;
    if (std::fclose(file) != 0 && written) {
        written = false;
        error = errno;
    }
    if (written) return;
    std::error_code ignored;
    std::filesystem::resize_file(path, before, ignored);
    fail(path, error != 0 ? error : EIO);
}

std::uintmax_t lengthOf(const std::string& path) {
    std::error_code ec;
    const std::uintmax_t length = std::filesystem::file_size(path, ec);
    return ec ? 0 : length;
}

}  // namespace

std::string appendGalleryLog(const std::string& page, const std::string& appPath, const std::string& dataFolder) {
    // The log lives where it can be opened; a write that fails there is reported, never moved
    // to another file.
    std::string path = (std::filesystem::path(appPath) / kGalleryLogName).string();
    std::uintmax_t before = lengthOf(path);
    std::FILE* file = appPath.empty() ? nullptr : openForAppending(path);
    int error = appPath.empty() ? ENOENT : errno;
    if (!file && !dataFolder.empty()) {
        std::error_code ignored;
        std::filesystem::create_directories(dataFolder, ignored);
        path = (std::filesystem::path(dataFolder) / kGalleryLogName).string();
        before = lengthOf(path);
        file = openForAppending(path);
        error = errno;
    }
    if (!file) fail(path, error);
    appendOpened(file, path, before, page);
    return path;
}

}  // namespace tessaly
