// Reads one element collection of the document it runs in: kind is "images", "all" or "tag" (with
// tag the tag name). Returns a JSON text: one [src, fileSize, height, width] per element; with
// withLoadState a fifth value, 1 for an image whose picture has loaded and 0 otherwise (with
// withLoadState === 2, -1 for an image that failed to load, 0 for one still loading). The
// program evaluates it in its embedded views and over the DevTools port; the browser extension
// injects the same function into the tab, so every way in reports the same values.
function tessalyReadElements(kind, tag, withLoadState) {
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
    var size = timedSizes()[src];
    return size > 0 ? String(size) : '';
  }
  // The decoded size of each resource the page has timed, the latest timing of an address with a
  // size winning; read once per call, so a page of thousands of images takes one pass.
  var sizes = null;
  function timedSizes() {
    if (sizes) return sizes;
    sizes = Object.create(null);
    if (typeof performance === 'undefined' || !performance.getEntries) return sizes;
    var entries = performance.getEntries();
    for (var i = 0; i < entries.length; i++) {
      var e = entries[i];
      if (typeof e.decodedBodySize === 'number' && e.decodedBodySize > 0) sizes[e.name] = e.decodedBodySize;
    }
    return sizes;
  }
  var out = [];
  for (var i = 0; i < list.length; i++) {
    var el = list[i];
    var h = typeof el.height === 'number' ? el.height : parseInt(el.height, 10) || 0;
    var w = typeof el.width === 'number' ? el.width : parseInt(el.width, 10) || 0;
    var row = [typeof el.src === 'string' ? el.src : '', sizeOf(el), h, w];
    if (withLoadState) {
      var loaded = el.tagName === 'IMG' && el.complete && el.naturalWidth > 0;
      var broken = el.tagName === 'IMG' && el.complete && el.naturalWidth === 0;
      row.push(loaded ? 1 : (withLoadState === 2 && broken ? -1 : 0));
    }
    out.push(row);
  }
  return JSON.stringify(out);
}
