/*
 * Holds the slideshow's stored template as one raw string and hands it out with CR LF line ends.
 * The text closes the toolbar's table, adds the image named "stage", closes the form, and then
 * opens a script that uses SLIDES, S, display, effect, duration, oW and oH without defining them,
 * so the page must define them before this text. startSS always stops a running show before it
 * schedules a new one. runSS, nextSS and prevSS wrap past either end of SLIDES, so with 5 slides
 * Next from slide 4 shows slide 0 and Prev from slide 0 shows slide 4. SlideShowTemplate()
 * converts the text once and returns that same string on every call.
 */
#include "page_generators/SlideShowTemplate.h"

namespace tessaly {
namespace {

// Written with LF line ends here; SlideShowTemplate() turns them into CR LF.
//
// The transition step runs only where the browser has the old filter model (document.all, not
// Opera, on Windows); everywhere else an image change is immediate. Chromium's document.all is
// falsy, so there the step is skipped.
constexpr const char* kTemplate = R"HTML(</td></tr></table>
</td>
</tr>
<tr>
<td  align="center" valign="top">
<table border="0" cellpadding="0" cellspacing="0" style="border: white inset 2px;"><tr><td><img 
name="stage" border="0" src="/images/js/04b.jpg" style="filter: revealtrans(); 
font-size:12;"></td></tr></table>
</td>
</tr>
</form>
</table>

<script>
<!--
f = document.forms["_slideShow"];
n = 0;
t = 0;
f.delay.value = display;

// Starts the show from the slide shown now; a show already running is stopped first, so that one
// Stop always ends it.
function startSS() {
  var from = f.currSlide.value;
  stopSS();
  t = setTimeout(function () { runSS(from); }, 1);
}

// Shows the slide after n and schedules the next change.
function runSS(n) {
  var stage = document.images["stage"];
  n = parseInt(n, 10) + 1;
  if (isNaN(n) || n >= SLIDES.length) n = 0;
  stage.src = S[n].src;
  if (document.all && navigator.userAgent.indexOf("Opera") == -1 && navigator.userAgent.indexOf("Windows") != -1 && stage.filters) {
    stage.style.visibility = "hidden";
    stage.filters[0].apply();
    stage.filters[0].transition = effect;
    stage.style.visibility = "visible";
    stage.filters[0].play(duration);
  }
  f.currSlide.value = n;
  t = setTimeout(function () { runSS(n); }, f.delay.value * 1000);
}

function stopSS() {
  if (t) {
    clearTimeout(t);
    t = 0;
  }
}

function nextSS() {
  var stage = document.images["stage"];
  stopSS();
  n = parseInt(f.currSlide.value, 10) + 1;
  if (isNaN(n) || n >= SLIDES.length) n = 0;
  if (n < 0) n = SLIDES.length - 1;
  stage.src = S[n].src;
  f.currSlide.value = n;
  if (document.all && navigator.userAgent.indexOf("Opera") == -1 && navigator.userAgent.indexOf("Windows") != -1 && stage.filters) {
    stage.style.visibility = "hidden";
    stage.filters[0].apply();
    stage.filters[0].transition = effect;
    stage.style.visibility = "visible";
    stage.filters[0].play(duration);
  }
}

function prevSS() {
  var stage = document.images["stage"];
  stopSS();
  n = parseInt(f.currSlide.value, 10) - 1;
  if (isNaN(n) || n >= SLIDES.length) n = 0;
  if (n < 0) n = SLIDES.length - 1;
  stage.src = S[n].src;
  f.currSlide.value = n;
  if (document.all && navigator.userAgent.indexOf("Opera") == -1 && navigator.userAgent.indexOf("Windows") != -1 && stage.filters) {
    stage.style.visibility = "hidden";
    stage.filters[0].apply();
    stage.filters[0].transition = effect;
    stage.style.visibility = "visible";
    stage.filters[0].play(duration);
  }
}

// Shows slide n and stops the show there.
function selected(n) {
  var stage = document.images["stage"];
  stopSS();
  stage.src = S[n].src;
  f.currSlide.value = n;
  if (document.all && navigator.userAgent.indexOf("Opera") == -1 && navigator.userAgent.indexOf("Windows") != -1 && stage.filters) {
    stage.style.visibility = "hidden";
    stage.filters[0].apply();
    stage.filters[0].transition = effect;
    stage.style.visibility = "visible";
    stage.filters[0].play(duration);
  }
}

function convertAbs(num) {
  return num < 0 ? -num : num;
}

// Changes the stage by dim1 x dim2 pixels; 0 puts it back to oW x oH.
function zoom(dim1, dim2) {
  var stage = document.images["stage"];
  var w = stage.width, h = stage.height;
  if (dim1 != 0) {
    if ((w - convertAbs(dim1)) >= 0 || (h - convertAbs(dim2)) >= 0 || dim1 >= 0) {
      stage.width = w + dim1;
      stage.height = h + dim2;
    }
  } else {
    stage.width = oW;
    stage.height = oH;
  }
}

// Shrinks the stage, but never below a size of 0.
function zoomIn(width1, height1) {
  var stage = document.images["stage"];
  var w = stage.width, h = stage.height;
  if ((w - width1) >= 0 && (h - height1) >= 0) {
    stage.width = w - width1;
    stage.height = h - height1;
  }
}

// Enlarges the stage.
function zoomOut(width1, height1) {
  var stage = document.images["stage"];
  var w = stage.width, h = stage.height;
  stage.width = w + width1;
  stage.height = h + height1;
}

function resetZoom() {
  var stage = document.images["stage"];
  stage.width = oW;
  stage.height = oH;
}
// -->
)HTML";

// Puts a CR before every LF and copies every other character as it is, so "a\nb\n" becomes
// "a\r\nb\r\n" and the last line also ends with CR LF.
std::string withCrLf(const char* text) {
    std::string out;
    // Stops at the first NUL, so `text` must be NUL-terminated, as the string constant is.
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') out += '\r';
        out += *p;
    }
    return out;
}

}  // namespace

// The function-local static is built on the first call only, and the language makes that start
// safe when threads call at the same time. The returned reference stays valid until the program
// ends.
const std::string& SlideShowTemplate() {
    static const std::string text = withCrLf(kTemplate);
    return text;
}

}  // namespace tessaly
