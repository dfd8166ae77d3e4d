// The Chromium family: runs in the page's own script world at document start, and wraps the
// page's message box functions so that page-watch.js hears when a box opens and closes. The box
// stops the page's scripts while it shows, so the event goes out before it opens.
'use strict';

(() => {
  for (const name of ['alert', 'confirm', 'prompt']) {
    const original = window[name];
    if (typeof original !== 'function') continue;
    window[name] = function (...args) {
      document.dispatchEvent(new CustomEvent('tessaly-dialog', { detail: 'open' }));
      try {
        return original.apply(this, args);
      } finally {
        document.dispatchEvent(new CustomEvent('tessaly-dialog', { detail: 'closed' }));
      }
    };
  }
})();
