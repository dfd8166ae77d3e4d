// Reads one element collection of the document it runs in: kind is "images", "all" or "tag" (with
// tag the tag name). Returns a JSON text: one [src, fileSize, height, width] per element. The
// program evaluates it in its embedded views and over the DevTools port; the browser extension
// injects the same function into the tab, so every way in reports the same values.
function tessalyReadElements(kind, tag) {
  var list = kind === 'images' ? document.images : (kind === 'all' ? document.all : document.getElementsByTagName(tag));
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
}
