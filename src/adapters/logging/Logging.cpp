/*
 * Defines the program's logging categories and gives core a diagnostic sink that sends each note
 * to the category of its area, at debug level.
 */
#include "logging/Logging.h"

#include <QString>

#include "shared/Diagnostics.h"

namespace tessaly {

// Info and above are on by default; debug is off until QT_LOGGING_RULES (or a rules file) turns it on.
Q_LOGGING_CATEGORY(lcApp, "tessaly.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevTools, "tessaly.devtools", QtInfoMsg)
Q_LOGGING_CATEGORY(lcExtension, "tessaly.extension", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAlbums, "tessaly.albums", QtInfoMsg)
Q_LOGGING_CATEGORY(lcGallery, "tessaly.gallery", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPages, "tessaly.pages", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWebEngine, "tessaly.webengine", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "tessaly.desktop", QtInfoMsg)

namespace {

// Areas without a category of their own, and any value outside the enumerators, fall back to
// tessaly.app.
const QLoggingCategory& categoryOf(DiagnosticArea area) {
    switch (area) {
        case DiagnosticArea::Gallery: return lcGallery();
        case DiagnosticArea::Albums: return lcAlbums();
        case DiagnosticArea::Pages: return lcPages();
    }
    return lcApp();
}

}  // namespace

void routeCoreDiagnostics() {
    // The first function tells whether that area's debug output is on; the second writes the text
    // unquoted.
    setDiagnosticSink({[](DiagnosticArea area) { return categoryOf(area).isDebugEnabled(); },
                       [](DiagnosticArea area, const std::string& text) {
                           qCDebug(categoryOf(area)).noquote() << QString::fromStdString(text);
                       }});
}

}  // namespace tessaly
