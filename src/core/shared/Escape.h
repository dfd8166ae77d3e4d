#pragma once

#include <string>
#include <string_view>

// The program's one escaping module: how a value is written where it enters markup, a script or
// an address, in every page the program builds (the gallery, the post forms, the slideshow, the
// built-in site). Ordinary values (addresses, names and folders without the characters below)
// come out unchanged.

namespace tessaly {

// Text for a double-quoted HTML attribute value or an element's text: & " < > become character
// references, so a value can neither end the attribute nor open a tag. Bytes that are not
// well-formed UTF-8 become U+FFFD first, as the pages are UTF-8.
std::string htmlText(std::string_view value);

// The bookmark file's variant (text and double-quoted attribute values of a Netscape bookmark
// file), appended to `out`: & " < > ' become the references browsers' importers read (&amp;
// &quot; &lt; &gt; &#39;) and every control character (U+0000 to U+001F, U+007F) a numeric
// reference, so a value stays on its one line (Chromium's importer reads the file line by line).
// Bytes that are not well-formed UTF-8 become U+FFFD first.
void appendBookmarkText(std::string& out, std::string_view value);

// The gallery's variant for a double-quoted attribute: " < > become character references, and an
// "&" only where a browser could read it as the start of one ("&#", "&name" not followed by "=").
// Addresses with query strings ("?a=1&b=2") are written as they are. The value is taken as it is.
void appendGalleryAttribute(std::string& out, std::string_view value);
// Whether appendGalleryAttribute would change `value` (most addresses need no reference).
bool galleryAttributeNeedsReferences(std::string_view value);

// A value for the query part of an address, where %, &, # and + carry meaning: those four are
// percent-encoded so the receiving site reads the value whole. Blanks stay as they are (the
// browser encodes them when it sends the address). Ill-formed UTF-8 becomes U+FFFD first.
std::string queryValue(std::string_view value);

// Quotes text as a JavaScript string literal, safe inside a script element of a page ("<" never
// closes it). Ill-formed UTF-8 becomes U+FFFD first.
std::string jsStringLiteral(std::string_view value);

}  // namespace tessaly
