#pragma once

#include <QLoggingCategory>

// Tessaly's logging categories. Debug messages are off unless switched on, for instance with
//   QT_LOGGING_RULES='tessaly.*.debug=true'     (everything)
//   QT_LOGGING_RULES='tessaly.devtools.debug=true'
// Messages a person must read (usage, --list-pages output, a failure that ends a command) are the
// program's own output on standard output and error, not log messages.
namespace tessaly {

Q_DECLARE_LOGGING_CATEGORY(lcApp)        // tessaly.app: start-up, resource folder, command line
Q_DECLARE_LOGGING_CATEGORY(lcDevTools)   // tessaly.devtools: the link to the person's browser
Q_DECLARE_LOGGING_CATEGORY(lcExtension)  // tessaly.extension: the link through the browser extension
Q_DECLARE_LOGGING_CATEGORY(lcAlbums)     // tessaly.albums: the album database
Q_DECLARE_LOGGING_CATEGORY(lcGallery)    // tessaly.gallery: image galleries and the gallery log
Q_DECLARE_LOGGING_CATEGORY(lcPages)      // tessaly.pages: slideshow, video and album pages
Q_DECLARE_LOGGING_CATEGORY(lcWebEngine)  // tessaly.webengine: the embedded browsers and their pages' console
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)    // tessaly.desktop: the desktop opener and other programs started

// Routes core's diagnostic notes (shared/Diagnostics.h) to the categories above.
void routeCoreDiagnostics();

}  // namespace tessaly
