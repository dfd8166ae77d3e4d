/*
 * Supplies the fixed opening markup of every gallery page as one read-only string. The gallery
 * code rewrites its stylesheet reference into a copy, then appends the title block, the image
 * cells and the closing block after it.
 */
#include "gallery/GalleryHeadTemplate.h"

namespace tessaly {

// The head of a saved image-search results page. It ends inside an open table cell that the
// gallery's title block fills; its one stylesheet reference, "ps.css", is rewritten to the program
// folder's stylesheet before use. Every line ends with CR LF.
const std::string& galleryHeadTemplate() {
    // A function-local static is built on the first call only, and C++ makes that first
    // initialization thread-safe. Every later call returns the same string, so a caller that needs
    // changes must work on a copy, as rewriteStylesheetReference does by building a new string.
    // The adjacent literals are joined by the compiler into one text. The CR LF endings and
    // spacing are part of the page's bytes, so editing them changes every gallery written.
    static const std::string text =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\" \r\n"
        "\"http://www.w3.org/TR/html4/loose.dtd\">\r\n"
        "<!-- saved from \r\n"
        "url=(0116)http://images.tessaly.example/search?q=lighthouse&start=0&num=20&lang=e\r\n"
        "n&view=grid&size=any&color=any&safe=off&pg=12 -->\r\n"
        "<HTML><HEAD><TITLE>Images Preview</TITLE>\r\n"
        "\r\n"
        "\r\n"
        "<META http-equiv=Window-target content=_top>\r\n"
        "<META http-equiv=content-type content=text/html;charset=UTF-8>\r\n"
        "<META http-equiv=Content-language content=en>\r\n"
        "<META content=noodp name=robots>\r\n"
        "<META http-equiv=PICS-Label \r\n"
        "content='(PICS-1.1&#10; \"http://rating.tessaly.example/v1.0\" L gen true for&#10; \r\n"
        "\"http://images.tessaly.example\" r (SS~~000 1))'><LINK \r\n"
        "title=TessalyImages href=\"/opensearch.xml\" \r\n"
        "type=application/opensearchdescription+xml rel=search><LINK \r\n"
        "href=\"ps.css\" type=text/css \r\n"
        "rel=stylesheet>\r\n"
        "<META content=index,nofollow name=robots>\r\n"
        "<META \r\n"
        "content=\"Lighthouse pictures on Tessaly Images: thousands of photos of lighthouses, \r\n"
        "beacons and harbour lights from coasts all around the world\" \r\n"
        "name=description>\r\n"
        "<META content=lighthouse name=keywords>\r\n"
        "<META content=\"Microsoft FrontPage 5.0\" name=GENERATOR></HEAD>\r\n"
        "<BODY bgColor=#ffffff>\r\n"
        "<CENTER>\r\n"
        "<P>\r\n"
        "<TABLE cellSpacing=0 cellPadding=0 width=\"90%\" border=0>\r\n"
        "  <TBODY>\r\n"
        "  <TR>\r\n"
        "    <TD vAlign=top>\r\n"
        "      <DIV>\r\n"
        "      <TABLE cellSpacing=0 cellPadding=0 width=\"100%\" border=0>\r\n"
        "        <TBODY>\r\n"
        "        <TR class=gr>\r\n"
        "          <TD vAlign=top width=7><B class=\"rtop w\"><B class=\"r1 gr rl1\"></B><B \r\n"
        "            class=\"r2 gr rl2\"></B><B class=\"r3 gr rl3\"></B><B \r\n"
        "            class=\"r4 gr rl4\"></B></B></TD>\r\n"
        "          <TD class=\"h mf\" noWrap align=middle>\r\n"
        ;
    // The reference stays valid for the rest of the program, because the static outlives every
    // caller.
    return text;
}

}  // namespace tessaly
