// The Chromium family runs the extension's background as a service worker: it loads the shared
// scripts in the order Firefox's background page lists them.
importScripts('element-read.js', 'picture-fetch.js', 'background.js');
