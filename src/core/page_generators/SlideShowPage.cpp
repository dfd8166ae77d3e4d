/*
 * Produces the pieces of the slideshow page that SlideShowBuilder joins in order. slideShowHead
 * opens the page and its script. slideShowEntry adds one SLIDES element per image.
 * slideShowToolbar preloads the images, closes that script and writes the form and toolbar.
 * slideShowEnd starts the show and closes the page. Lines end with CR LF. Each image address and
 * caption goes through jsStringLiteral, and the program folder goes through programFileAddress,
 * before it enters the page.
 */
#include "page_generators/SlideShowPage.h"

#include "shared/Escape.h"
#include "shared/ProgramFileAddress.h"

#include <string_view>

namespace tessaly {
namespace {

constexpr const char* kCrLf = "\r\n";

// One toolbar picture: "<img src="[folder]/Images/[file]" width=".." height="32"" followed by the
// rest of the tag as the page gives it. `imagesAddress` is the address of the program's Images
// folder, encoded once for the whole toolbar; the file names are plain ASCII that needs no encoding.
void appendToolImg(std::string& out, std::string_view imagesAddress, std::string_view file, std::string_view width,
                   std::string_view tail) {
    out += "<img src=\"";
    // The folder address and the file name are joined with '/', not with the platform's separator.
    out += imagesAddress;
    out += '/';
    out += file;
    out += "\" width=\"";
    out += width;
    out += "\" height=\"32\"";
    out += tail;
}

// Both tails close the img tag: kNoAlt leaves out the alt attribute, and kEmptyAlt writes alt=""
// before border.
constexpr const char* kNoAlt = "  border=\"0\">";             // first three pictures
constexpr const char* kEmptyAlt = " alt=\"\" border=\"0\">";  // the others

// The href does nothing; the onclick runs the given script call. The caller appends the picture
// and the closing </a>.
void appendLink(std::string& out, std::string_view onclick) {
    out += "<a href=\"javascript:;\" onclick=\"";
    out += onclick;
    out += "\">";
}

}  // namespace

std::string SlideCaption(std::int16_t position) {
    // Positions 1 to 8 each have a fixed caption; 0 and any other value give an empty one.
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

// The script lines set the transition, display and zoom settings, and they end with an empty
// SLIDES array that the entries fill.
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
    out.reserve(1024);
    for (const char* line : lines) {
        out += line;
        out += kCrLf;
    }
    return out;
}

// Example: index 0, "a.jpg" and "Office" give SLIDES[0]  =[X , Y]; followed by CR LF, where X and
// Y are what jsStringLiteral makes of the address and the caption.
std::string slideShowEntry(std::int32_t index, const std::string& imageAddress, const std::string& caption) {
    std::string out = "SLIDES[";
    out += std::to_string(index);
    out += "]  =[";
    out += jsStringLiteral(imageAddress);
    out += " , ";
    out += jsStringLiteral(caption);
    out += "];";
    out += kCrLf;
    return out;
}

std::string slideShowToolbar(const std::string& folder) {
    static constexpr std::string_view kGradient =
        "\"filter:progid:DXImageTransform.Microsoft.Gradient(endColorstr='#C0CFE2', startColorstr='#FFFFFF', "
        "gradientType='0');\"";
    static constexpr std::string_view kLeadingLines[] = {
        "S = new Array();",
        "for(a = 0; a < SLIDES.length; a++){",
        "S[a] = new Image(); S[a].src  = SLIDES[a][0];",
        "}",
        "</script>",
    };
    static constexpr std::string_view kFormLines[] = {
        "<form name=\"_slideShow\">",
        "<input type=\"Hidden\"  name=\"currSlide\" value=\"0\">",
        "<input type=\"Hidden\" name=\"delay\">",
        "<tr>",
        "<td valign=\"top\" >",
        "<table border=\"0\" bgcolor=\"#fcf9e8\" cellpadding=\"0\" cellspacing=\"0\" style=\"border: white inset "
        "2px;\" width=\"100%\"><tr><td align=\"center\" >",
    };
    // The Images folder address is made once and written into each of the ten toolbar pictures;
    // the reserve leaves room for those copies.
    const std::string images = programFileAddress(folder, {"Images"});
    std::string out;
    out.reserve(2048 + 12 * images.size());
    const auto endLine = [&out] { out += kCrLf; };
    // These lines preload every slide into S as an Image object, then close the script that
    // slideShowHead opened.
    for (std::string_view line : kLeadingLines) {
        out += line;
        endLine();
    }
    out += "</head><body  style=";
    out += kGradient;
    out += "><table  style=";
    out += kGradient;
    out += " border=\"0\" cellpadding=\"3\" cellspacing=\"0\" style=\"border: white outset 2px;\" width=\"100%\"  "
           "height=\"100%\">";
    endLine();
    for (std::string_view line : kFormLines) {
        out += line;
        endLine();
    }
    appendLink(out, "startSS()");
    endLine();
    appendToolImg(out, images, "toolplay.gif", "30", kNoAlt);
    out += "</a>";
    appendLink(out, "stopSS()");
    appendToolImg(out, images, "toolstop.gif", "30", kNoAlt);
    out += "</a>";
    appendToolImg(out, images, "toolsep.gif", "5", kNoAlt);
    endLine();
    appendLink(out, "prevSS()");
    endLine();
    appendToolImg(out, images, "toolprev.gif", "30", kEmptyAlt);
    out += "</a>";
    endLine();
    appendLink(out, "nextSS()");
    endLine();
    appendToolImg(out, images, "toolnext.gif", "30", kEmptyAlt);
    out += "</a>";
    endLine();
    appendToolImg(out, images, "toolsep.gif", "5", kEmptyAlt);
    endLine();
    appendLink(out, "zoomOut(zW, zH)");
    endLine();
    appendToolImg(out, images, "toolin.gif", "30", kEmptyAlt);
    out += "</a>";
    endLine();
    appendLink(out, "zoomIn(zW, zH)");
    endLine();
    // The last line has no line end: the template's first line completes it.
    appendToolImg(out, images, "toolout.gif", "30", kEmptyAlt);
    out += "</a>";
    appendToolImg(out, images, "toolsep.gif", "5", kEmptyAlt);
    appendLink(out, "resetZoom()");
    appendToolImg(out, images, "toolreset.gif", "30", kEmptyAlt);
    out += "</a>";
    return out;
}

// The page ends by calling startSS(), then it closes the script and the page; the final line has
// no CR LF.
std::string slideShowEnd() { return std::string("startSS();") + kCrLf + "</script></body></html>"; }

}  // namespace tessaly
