#include "browser_host/DocumentScripts.h"

#include <cstdio>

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
    std::string collection;
    switch (kind) {
        case CollectionKind::Images: collection = "document.images"; break;
        case CollectionKind::All: collection = "document.all"; break;
        case CollectionKind::ByTagName: collection = "document.getElementsByTagName(" + JsStringLiteral(tag) + ")"; break;
    }
    return R"JS((function () {
  var list = )JS" + collection + R"JS(;
  function sizeOf(el) {
    var src = (typeof el.currentSrc === 'string' && el.currentSrc) || (typeof el.src === 'string' ? el.src : '');
    if (!src) return '';
    // A broken image has no file size, even when the server sent an error page in its place
    // (resource timing would report that page's size).
    if (el.tagName === 'IMG' && el.complete && el.naturalWidth === 0) return '';
    if (src.slice(0, 5) === 'data:') {
      var comma = src.indexOf(',');
      if (comma < 0) return '';
      var payload = src.slice(comma + 1);
      if (/;base64$/i.test(src.slice(0, comma))) {
        var clean = payload.replace(/\s/g, '');
        var pad = clean.slice(-2) === '==' ? 2 : (clean.slice(-1) === '=' ? 1 : 0);
        return String(Math.floor(clean.length * 3 / 4) - pad);
      }
      try { return String(new TextEncoder().encode(decodeURIComponent(payload)).length); } catch (e) { return String(payload.length); }
    }
    if (typeof performance === 'undefined' || !performance.getEntriesByName) return '';
    var entries = performance.getEntriesByName(src);
    for (var i = entries.length - 1; i >= 0; i--) {
      if (entries[i].decodedBodySize > 0) return String(entries[i].decodedBodySize);
    }
    return '';
  }
  var out = [];
  for (var i = 0; i < list.length; i++) {
    var el = list[i];
    var h = typeof el.height === 'number' ? el.height : parseInt(el.height, 10) || 0;
    var w = typeof el.width === 'number' ? el.width : parseInt(el.width, 10) || 0;
    out.push([typeof el.src === 'string' ? el.src : '', sizeOf(el), h, w]);
  }
  return JSON.stringify(out);
})())JS";
}

std::string ReadyStateScript() {
    return "({uninitialized: 0, loading: 1, loaded: 2, interactive: 3, complete: 4})[document.readyState] || 0";
}

}  // namespace tessaly
