#include "browser_host/DocumentScripts.h"

#include <cstdio>

#include "browser_host/ElementReadFunction.h"
#include "shared/Text.h"

namespace tessaly {

std::string JsStringLiteral(const std::string& raw) {
    const std::string value = text::validUtf8(raw);
    std::string out = "\"";
    for (unsigned char c : value) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '<': out += "\\x3c"; break;  // never closes a script element it stands in
            default:
                if (c < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", c);
                    out += buf;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    return out + "\"";
}

std::string ElementReadScript(CollectionKind kind, const std::string& tag) {
    std::string call;
    switch (kind) {
        case CollectionKind::Images: call = "(\"images\", \"\")"; break;
        case CollectionKind::All: call = "(\"all\", \"\")"; break;
        case CollectionKind::ByTagName: call = "(\"tag\", " + JsStringLiteral(tag) + ")"; break;
    }
    return "(" + std::string(kElementReadFunction) + ")" + call;
}

std::string ReadyStateScript() {
    return "({uninitialized: 0, loading: 1, loaded: 2, interactive: 3, complete: 4})[document.readyState] || 0";
}

}  // namespace tessaly
