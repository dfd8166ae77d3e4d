// Runs in every page and frame at document start, in the extension's own script world.
//  - The page keeps the timing entry of every resource it loads (browsers keep 250 by default), so
//    that one read of the page gives the file size of every image, however many there are.
//  - It tells the extension when the page opens and closes a message box (alert, confirm,
//    prompt), so that a page that does not answer is said to show one only when it does. In the
//    Chromium family dialog-watch.js wraps the page's functions and signals here; in Firefox this
//    script wraps them itself.
'use strict';

(() => {
  const api = globalThis.browser || globalThis.chrome;
  try {
    performance.setResourceTimingBufferSize(1000000);
  } catch (e) {
    // a page without resource timing: sizes come from the extension's own reads then
  }

  function tell(open) {
    try {
      api.runtime.sendMessage({ type: 'tessaly-dialog', open }).catch(() => {});
    } catch (e) {
      // the extension was reloaded: nobody listens
    }
  }

  document.addEventListener('tessaly-dialog', (event) => tell(event.detail === 'open'), true);

  const page = typeof window.wrappedJSObject === 'object' ? window.wrappedJSObject : null;
  if (page && typeof exportFunction === 'function') {
    for (const name of ['alert', 'confirm', 'prompt']) {
      const original = page[name];
      if (typeof original !== 'function') continue;
      exportFunction(function (...args) {
        tell(true);
        try {
          return original.apply(page, args);
        } finally {
          tell(false);
        }
      }, page, { defineAs: name });
    }
  }
})();
