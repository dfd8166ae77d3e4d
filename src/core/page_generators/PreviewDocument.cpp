/*
 * Clears the preview's document, writes the whole page, then closes the document to end the
 * writing.
 */
#include "page_generators/PreviewDocument.h"

namespace tessaly {

void writePreviewDocument(EmbeddedBrowser& preview, const std::string& page) {
    preview.Document()->clear();
    preview.Document()->write(page);
    preview.Document()->close();
}

}  // namespace tessaly
