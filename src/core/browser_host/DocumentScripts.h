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
// the element's height and width properties (0 when it has none). With `withLoadState` each entry
// has a fifth value: 1 for an image whose picture has loaded (complete, with a natural width), 0
// for anything else, so a host can look further for the sizes that timing could not give without
// giving a broken image a size.
std::string elementReadScript(CollectionKind kind, const std::string& tag = {}, bool withLoadState = false);

// Script that runs before a page's own: the page's resource-timing buffer holds every resource
// instead of the first 250, so the file size of every image can be read from it.
std::string resourceTimingBufferScript();

// An expression that evaluates to document.readyState mapped to 0..4 (4 = complete).
std::string readyStateScript();

}  // namespace tessaly
