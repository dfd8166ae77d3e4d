#pragma once

#include <string>
#include <vector>

// The auto-submitting post form that the video and album pages share: one line, no line ends. A
// browser that loads it posts the hidden fields to the action address at once and shows the
// site's answer; a waiting picture shows meanwhile.

namespace tessaly {

struct PostField {
    std::string name;
    std::string value;
};

constexpr const char* kVideosPagePath = "/VideosPage.php?title=";
constexpr const char* kImagesPagePath = "/ImagesPage.php?title=";

// `site` is the site's base address (SiteBaseUrl), `path` the action path ending in "title=",
// `title` the page title (also the end of the action address), `folder` the program folder with
// Images/loading.gif. Field values and the title are escaped for markup, and the title for the
// query as well, so that any text arrives whole; ordinary text is written unchanged.
std::string postFormPage(const std::string& title, const std::string& site, const std::string& path,
                         const std::vector<PostField>& fields, const std::string& folder);

}  // namespace tessaly
