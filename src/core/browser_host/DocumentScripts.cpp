/*
 * Builds the script text that hosts run inside a page: a call to the shared element-read function,
 * a guarded enlargement of the resource-timing buffer, and a readyState-to-number expression.
 */
#include "browser_host/DocumentScripts.h"

#include <cstdio>

#include "browser_host/ElementReadFunction.h"
#include "shared/Escape.h"
#include "shared/Text.h"

namespace tessaly {

std::string elementReadScript(CollectionKind kind, const std::string& tag, bool withLoadState) {
    // The optional third argument closes the call, so Images with load state gives ("images", "",
    // true).
    const std::string loadState = withLoadState ? ", true)" : ")";
    std::string call;
    switch (kind) {
        case CollectionKind::Images: call = "(\"images\", \"\"" + loadState; break;
        case CollectionKind::All: call = "(\"all\", \"\"" + loadState; break;
        // Only ByTagName passes its tag, escaped as a JavaScript string literal so that quotes in
        // the tag cannot end the call.
        case CollectionKind::ByTagName: call = "(\"tag\", " + jsStringLiteral(tag) + loadState; break;
    }
    return "(" + std::string(kElementReadFunction) + ")" + call;
}

std::string resourceTimingBufferScript() {
    return "if (typeof performance !== 'undefined' && performance.setResourceTimingBufferSize)"
           " performance.setResourceTimingBufferSize(1000000);";
}

std::string readyStateScript() {
    // A readyState missing from the map yields 0 through "|| 0".
    return "({uninitialized: 0, loading: 1, loaded: 2, interactive: 3, complete: 4})[document.readyState] || 0";
}

}  // namespace tessaly
