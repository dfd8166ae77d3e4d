#pragma once

#include <string>

// Script text that reads a document's element collections in one evaluation. Browser hosts that
// run script in a page (the embedded view, the person's browser) share it, so both report the
// same values.

namespace tessaly {

// Which collection to read.
enum class CollectionKind { Images, All, ByTagName };

// An expression that evaluates to a JSON text: an array with one entry per element of the
// collection, each [src, fileSize, height, width]. src is the element's src property ("" when it
// has none). fileSize is the decoded byte size of the element's resource as the page's resource
// timing reports it, the payload size of a data: address, or "" when the page cannot tell
// (a cross-origin image without Timing-Allow-Origin, an image not loaded, a broken image). height and width are
// the element's height and width properties (0 when it has none).
std::string ElementReadScript(CollectionKind kind, const std::string& tag = {});

// An expression that evaluates to document.readyState mapped to 0..4 (4 = complete).
std::string ReadyStateScript();

// Quotes text as a JavaScript string literal (safe inside script and markup).
std::string JsStringLiteral(const std::string& text);

}  // namespace tessaly
