#include "page_generators/SlideShowPage.h"

#include "shared/Escape.h"
#include "shared/ProgramFileAddress.h"

namespace tessaly {
namespace {

constexpr const char* kCrLf = "\r\n";

// One toolbar picture: "<img src="[folder]/Images/[file]" width=".." height="32"" followed by the
// rest of the tag as the page gives it.
std::string toolImg(const std::string& folder, const char* file, const char* width, const char* tail) {
    return std::string("<img src=\"") + programFileAddress(folder, {"Images", file}) + "\" width=\"" + width +
           "\" height=\"32\"" + tail;
}

constexpr const char* kNoAlt = "  border=\"0\">";             // first three pictures
constexpr const char* kEmptyAlt = " alt=\"\" border=\"0\">";  // the others

std::string link(const char* onclick) {
    return std::string("<a href=\"javascript:;\" onclick=\"") + onclick + "\">";
}

}  // namespace

std::string SlideCaption(std::int16_t position) {
    switch (position) {
        case 1: return "Office";
        case 2: return "Front left";
        case 3: return "Back left";
        case 4: return "Sign";
        case 5: return "Front left close up";
        case 6: return "Office color board";
        case 7: return "Back right";
        case 8: return "Back middle";
        default: return {};
    }
}

std::string slideShowHead() {
    static const char* const lines[] = {
        // The page is UTF-8 and says so first, before any value of the slide list.
        "<html><head><meta charset=\"utf-8\"><title>Image Slide Show Script with zoom in and out</title></head>",
        "<script>",
        "// transition effect. number between 0 and 23, 23 is random effect",
        "effect = 23;",
        "// transition duration. number of seconds effect lasts",
        "duration = 1.5; ",
        "// seconds to diaply each image?",
        "display = 4;",
        "// width of stage (first image)",
        "oW = 600;",
        "// height of stage",
        "oH = 450;",
        "// zoom width by (add or subtracts this many pixels from image width)",
        "zW = 40;",
        "// zoom height by ",
        "zH = 30;",
        "// path to image/name of image in slide show. this will also preload all images",
        "// each element in the array must be in sequential order starting with zero (0",
        "SLIDES = new Array(); ",
    };
    std::string out;
    for (const char* line : lines) out += std::string(line) + kCrLf;
    return out;
}

std::string slideShowEntry(std::int32_t index, const std::string& imageAddress, const std::string& caption) {
    return "SLIDES[" + std::to_string(index) + "]  =[" + jsStringLiteral(imageAddress) + " , " +
           jsStringLiteral(caption) + "];" + kCrLf;
}

std::string slideShowToolbar(const std::string& folder) {
    const std::string gradient =
        "\"filter:progid:DXImageTransform.Microsoft.Gradient(endColorstr='#C0CFE2', startColorstr='#FFFFFF', "
        "gradientType='0');\"";
    const std::string lines[] = {
        "S = new Array();",
        "for(a = 0; a < SLIDES.length; a++){",
        "S[a] = new Image(); S[a].src  = SLIDES[a][0];",
        "}",
        "</script>",
        "</head><body  style=" + gradient + "><table  style=" + gradient +
            " border=\"0\" cellpadding=\"3\" cellspacing=\"0\" style=\"border: white outset 2px;\" width=\"100%\"  "
            "height=\"100%\">",
        "<form name=\"_slideShow\">",
        "<input type=\"Hidden\"  name=\"currSlide\" value=\"0\">",
        "<input type=\"Hidden\" name=\"delay\">",
        "<tr>",
        "<td valign=\"top\" >",
        "<table border=\"0\" bgcolor=\"#fcf9e8\" cellpadding=\"0\" cellspacing=\"0\" style=\"border: white inset "
        "2px;\" width=\"100%\"><tr><td align=\"center\" >",
        link("startSS()"),
        toolImg(folder, "toolplay.gif", "30", kNoAlt) + "</a>" + link("stopSS()") +
            toolImg(folder, "toolstop.gif", "30", kNoAlt) + "</a>" + toolImg(folder, "toolsep.gif", "5", kNoAlt),
        link("prevSS()"),
        toolImg(folder, "toolprev.gif", "30", kEmptyAlt) + "</a>",
        link("nextSS()"),
        toolImg(folder, "toolnext.gif", "30", kEmptyAlt) + "</a>",
        toolImg(folder, "toolsep.gif", "5", kEmptyAlt),
        link("zoomOut(zW, zH)"),
        toolImg(folder, "toolin.gif", "30", kEmptyAlt) + "</a>",
        link("zoomIn(zW, zH)"),
    };
    std::string out;
    for (const auto& line : lines) out += line + kCrLf;
    // The last line has no line end: the template's first line completes it.
    out += toolImg(folder, "toolout.gif", "30", kEmptyAlt) + "</a>" + toolImg(folder, "toolsep.gif", "5", kEmptyAlt) +
           link("resetZoom()") + toolImg(folder, "toolreset.gif", "30", kEmptyAlt) + "</a>";
    return out;
}

std::string slideShowEnd() { return std::string("startSS();") + kCrLf + "</script></body></html>"; }

}  // namespace tessaly
