// Tessaly's browser extension. The toolbar button, the keyboard shortcut and the two context-menu
// entries start Tessaly for the current tab through native messaging; Tessaly then asks, over
// that port and only there, for the browser's tabs, the elements of a page, a new window or a
// saved copy of a page. Nothing else is answered: no web page and no other extension can reach
// this code, and nothing listens on a socket.
'use strict';

const api = globalThis.browser || globalThis.chrome;
const HOST_NAME = 'org.tessaly.tessaly';
const isFirefox = typeof globalThis.browser !== 'undefined' && !!globalThis.browser.runtime.getBrowserInfo;
const action = api.action || api.browserAction;
const menus = api.menus || api.contextMenus;
// Browsers refuse native messages over 64 MiB; a saved page is sent in one reply.
const MAX_REPLY_CHARS = 60 * 1024 * 1024;

const MENU_PAGE = 'tessaly-page';
const MENU_IMAGE = 'tessaly-image-gallery';

async function createMenus() {
  await menus.removeAll();
  // Firefox shows "&" as an access key (the entries read the same); the Chromium family would show it.
  menus.create({ id: MENU_PAGE, title: isFirefox ? '&Tessaly for this page' : 'Tessaly for this page', contexts: ['page'] });
  menus.create({
    id: MENU_IMAGE,
    title: isFirefox ? 'Image gallery of this &page' : 'Image gallery of this page',
    contexts: ['image']
  });
}

async function browserName() {
  if (isFirefox) {
    const info = await browser.runtime.getBrowserInfo();
    return { name: info.name, version: info.version };
  }
  // The user agent string gives only the major version; the full one is asked for.
  let brands = (navigator.userAgentData && navigator.userAgentData.brands) || [];
  try {
    brands = (await navigator.userAgentData.getHighEntropyValues(['fullVersionList'])).fullVersionList || brands;
  } catch (e) {
    // the short list then
  }
  const known = ['Google Chrome', 'Microsoft Edge', 'Brave', 'Opera', 'Vivaldi', 'Chromium'];
  const brand = known.map((name) => brands.find((b) => b.brand === name)).find((b) => b);
  const version = brand ? brand.version : ((/Chrome\/([\d.]+)/.exec(navigator.userAgent) || [])[1] || '');
  return { name: brand ? brand.brand : 'Chromium', version };
}

// Shows on the button why Tessaly could not be started (the host is not installed, most often).
function showStartProblem(message) {
  action.setBadgeText({ text: '!' });
  action.setTitle({
    title: 'Tessaly could not be started: ' + message +
      '\nRun "tessaly --install-browser-link" once, then try again.'
  });
}

function clearStartProblem() {
  action.setBadgeText({ text: '' });
  action.setTitle({ title: 'Tessaly: tools and image gallery for this page' });
}

async function startTessaly(tab, what) {
  if (!tab || tab.id === undefined) return;
  let port;
  try {
    port = api.runtime.connectNative(HOST_NAME);
  } catch (e) {
    showStartProblem(String(e && e.message || e));
    return;
  }
  let answered = false;
  port.onMessage.addListener((message) => {
    answered = true;
    clearStartProblem();
    // {"type":"handled"}: a Tessaly already open for this page came to the front, and the program
    // started now ends; that is no problem to show.
    if (message && message.type === 'handled') return;
    answer(port, message);
  });
  port.onDisconnect.addListener((p) => {
    const error = (p && p.error) || api.runtime.lastError;
    if (error && !answered) showStartProblem(error.message || String(error));
  });
  const browserInfo = await browserName();
  // The tab itself goes with its address: Tessaly links this tab, even when another shows the
  // same address.
  port.postMessage({
    type: 'start',
    url: tab.url || '',
    action: what,
    tabId: tab.id,
    browser: browserInfo.name,
    version: browserInfo.version
  });
}

// --- Requests from Tessaly -------------------------------------------------------------------

// A tab whose first page has not answered yet has no address of its own in Chromium: the one it
// is loading (pendingUrl) names it.
function tabInfo(tab) {
  return { id: tab.id, windowId: tab.windowId, url: tab.url || tab.pendingUrl || '', title: tab.title || '' };
}

// Every tab of every window, windows in the browser's order, tabs in their order in the window.
async function allTabs() {
  const windows = await api.windows.getAll({ populate: true });
  const out = [];
  for (const w of windows) {
    const tabs = (w.tabs || []).slice().sort((a, b) => a.index - b.index);
    for (const t of tabs) out.push(tabInfo(t));
  }
  return out;
}

async function oneTab(tabId) {
  try {
    return tabInfo(await api.tabs.get(tabId));
  } catch (e) {
    throw new Error('closed');
  }
}

const NO_SCRIPT = 'Cannot access this page: the browser runs no extension script in it.';

// Firefox restores a session's tabs without loading their pages (discarded tabs), and a script
// sent into such a tab fails with "An unexpected error occurred". The tab is loaded first; when
// it does not load in time, the error says so.
async function loadedTab(tabId) {
  let tab = await api.tabs.get(tabId);
  if (!tab.discarded) return tab;
  try {
    await api.tabs.reload(tabId);
  } catch (e) {
    // said below
  }
  const deadline = Date.now() + 7000;
  while (Date.now() < deadline) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    tab = await api.tabs.get(tabId);
    if (!tab.discarded && tab.status === 'complete') return tab;
  }
  throw new Error('the tab is not loaded: the browser restored it without loading its page. Show the tab once, then try again.');
}

async function runInTab(tabId, func, args) {
  await loadedTab(tabId);
  if (api.scripting) {
    const results = await api.scripting.executeScript({ target: { tabId }, func, args });
    // Firefox answers its own pages (about:...) with no result at all.
    if (!results || !results[0] || results[0].result === undefined) throw new Error(NO_SCRIPT);
    return results[0].result;
  }
  const code = '(' + func.toString() + ').apply(null, ' + JSON.stringify(args) + ')';
  const results = await api.tabs.executeScript(tabId, { code });
  if (!results || results[0] === undefined) throw new Error(NO_SCRIPT);
  return results[0];
}

// The size in bytes of an image file, fetched with the extension's own rights (a page cannot
// time a cross-origin image); null when it is not an image that loads.
async function imageSize(url) {
  try {
    const response = await fetch(url, { cache: 'force-cache', credentials: 'include' });
    if (!response.ok) return null;
    const type = response.headers.get('content-type') || '';
    if (!/^image\//i.test(type)) return null;
    return (await response.arrayBuffer()).byteLength;
  } catch (e) {
    return null;
  }
}

// The page's elements in one pass inside the page: every size the page has timed (page-watch.js
// keeps all its timing entries) and every data: address come from there. Only what truly has no
// size there (a cross-origin image without timing rights, a page opened before the extension) is
// fetched, in parallel, FETCHES_AT_ONCE at a time; `progress(done, total)` tells Tessaly how far
// that got, so a large page is bounded by its progress rather than by one fixed time.
const FETCHES_AT_ONCE = 16;

// Runs `work` on every item, FETCHES_AT_ONCE at a time, telling `progress` (done, total).
async function eachAtOnce(items, work, progress) {
  const queue = items.slice();
  const total = queue.length;
  let done = 0;
  progress(0, total);
  const workers = [];
  for (let n = 0; n < Math.min(FETCHES_AT_ONCE, total); n++) {
    workers.push((async () => {
      while (queue.length) {
        await work(queue.shift());
        progress(++done, total);
      }
    })());
  }
  await Promise.all(workers);
}

async function readElements(tabId, kind, tag, progress) {
  const values = JSON.parse(await runInTab(tabId, tessalyReadElements, [kind, tag || '', 2]));
  const wanted = new Set();
  for (const v of values) {
    // v[4] is -1 for an image that failed to load: it has no file size.
    if (v[1] === '' && v[0] && !v[0].startsWith('data:') && v[4] !== -1) wanted.add(v[0]);
  }
  if (wanted.size) {
    const sizes = new Map();
    await eachAtOnce(Array.from(wanted), async (url) => sizes.set(url, await imageSize(url)), progress);
    for (const v of values) {
      const size = sizes.get(v[0]);
      if (v[1] === '' && size !== undefined && size !== null) v[1] = String(size);
    }
  }
  return values.map((v) => v.slice(0, 4));
}

// --- Message boxes of pages ----------------------------------------------------------------------
// page-watch.js says when a page opens and closes one; a tab whose page does not answer is said to
// show one only when it does.

const openDialogs = new Map();  // tab id -> message boxes open in its frames

api.runtime.onMessage.addListener((message, sender) => {
  if (!message || message.type !== 'tessaly-dialog' || !sender.tab) return;
  const id = sender.tab.id;
  const count = Math.max(0, (openDialogs.get(id) || 0) + (message.open ? 1 : -1));
  if (count) openDialogs.set(id, count);
  else openDialogs.delete(id);
});
api.tabs.onRemoved.addListener((tabId) => openDialogs.delete(tabId));
api.tabs.onUpdated.addListener((tabId, change) => {
  if (change.status === 'loading') openDialogs.delete(tabId);
});

async function tabState(tabId) {
  let tab = null;
  try {
    tab = await api.tabs.get(tabId);
  } catch (e) {
    throw new Error('closed');
  }
  return { dialog: openDialogs.has(tabId), status: tab.status || '', discarded: !!tab.discarded };
}

async function newWindow(url) {
  const w = await api.windows.create({ url, focused: true });
  const tab = (w.tabs && w.tabs[0]) || (await api.tabs.query({ windowId: w.id }))[0];
  return { windowId: w.id, tabId: tab ? tab.id : null };
}

async function navigate(tabId, url) {
  await oneTab(tabId);
  await api.tabs.update(tabId, { url });
  return {};
}

async function blobText(blob) {
  return await blob.text();
}

async function savePage(tabId) {
  await oneTab(tabId);
  if (api.pageCapture) {
    // The capture's file has been seen to go before it was read, now and then: capture again.
    for (let attempt = 1; ; attempt++) {
      try {
        const blob = await api.pageCapture.saveAsMHTML({ tabId });
        if (!blob) throw new Error('The browser could not capture the page.');
        return { format: 'mhtml', data: await blobText(blob) };
      } catch (e) {
        if (attempt >= 3) throw e;
      }
    }
  }
  return { format: 'html', data: await singleFilePage(tabId) };
}

// --- Save Page where the browser has no page capture (Firefox) --------------------------------
// The page as one HTML file: its current document without scripts, every image and stylesheet
// written into the file itself (images as data: addresses, stylesheets as style elements), so it
// opens offline with its images. Every other address in it (links, media, addresses inside the
// stylesheets) is made absolute first: relative to the saved file it would point nowhere.

// The page's document as it is now, every address absolute (injected into the tab; one function,
// so it names no helper of its own).
function pageSnapshot() {
  const base = document.baseURI;
  const absolute = (value) => {
    const v = String(value || '').trim();
    if (!v || v.startsWith('#') || /^(data|blob|javascript|mailto|about):/i.test(v)) return v;
    try {
      return new URL(v, base).href;
    } catch (e) {
      return v;
    }
  };
  const cssAbsolute = (text) => String(text).replace(/url\(\s*(['"]?)([^'")]*)\1\s*\)/gi,
    (whole, quote, address) => 'url("' + absolute(address).replace(/"/g, '%22') + '")');
  const root = document.documentElement.cloneNode(true);
  const originals = document.documentElement.querySelectorAll('img');
  const copies = root.querySelectorAll('img');
  for (let i = 0; i < copies.length; i++) {
    const source = originals[i];
    const copy = copies[i];
    // The picture the browser chose and shows, from srcset or <picture> alike.
    const src = (source && (source.currentSrc || source.src)) || '';
    if (src) copy.setAttribute('src', src);
    copy.removeAttribute('srcset');
    copy.removeAttribute('sizes');
    copy.removeAttribute('loading');
  }
  // The <img> of a <picture> carries the chosen picture; its alternatives would override it.
  for (const s of root.querySelectorAll('picture > source')) s.remove();
  for (const s of root.querySelectorAll('script, noscript, base')) s.remove();
  for (const el of root.querySelectorAll('*')) {
    for (const a of Array.from(el.attributes)) {
      if (/^on/i.test(a.name)) el.removeAttribute(a.name);
    }
    for (const name of ['href', 'src', 'poster', 'action', 'background', 'data', 'cite']) {
      if (el.hasAttribute(name)) el.setAttribute(name, absolute(el.getAttribute(name)));
    }
    if (el.hasAttribute('srcset')) {
      el.setAttribute('srcset', el.getAttribute('srcset').split(',').map((part) => {
        const [address, ...rest] = part.trim().split(/\s+/);
        return [absolute(address), ...rest].join(' ');
      }).join(', '));
    }
    if (el.hasAttribute('style')) el.setAttribute('style', cssAbsolute(el.getAttribute('style')));
  }
  for (const style of root.querySelectorAll('style')) style.textContent = cssAbsolute(style.textContent);
  return JSON.stringify({ html: root.outerHTML, url: document.URL, charset: document.characterSet });
}

async function dataAddress(url) {
  if (!url || !/^https?:/i.test(url)) return url;
  try {
    const response = await fetch(url, { cache: 'force-cache', credentials: 'include' });
    if (!response.ok) return url;
    const blob = await response.blob();
    return await new Promise((resolve) => {
      const reader = new FileReader();
      reader.onload = () => resolve(reader.result);
      reader.onerror = () => resolve(url);
      reader.readAsDataURL(blob);
    });
  } catch (e) {
    return url;
  }
}

async function stylesheetText(url) {
  try {
    const response = await fetch(url, { cache: 'force-cache', credentials: 'include' });
    return response.ok ? await response.text() : null;
  } catch (e) {
    return null;
  }
}

const CSS_URL = /url\(\s*(['"]?)([^'")]*)\1\s*\)/gi;

// Style text with every address absolute, relative to `base` (a stylesheet's own address).
function cssWithAbsoluteAddresses(text, base) {
  return text.replace(CSS_URL, (whole, quote, address) => {
    if (!address || /^(data|blob):/i.test(address) || address.startsWith('#')) return whole;
    try {
      return 'url("' + new URL(address, base).href.replace(/"/g, '%22') + '")';
    } catch (e) {
      return whole;
    }
  });
}

// Style text with the pictures it names written in as data: addresses. `inline` gives an
// address's data: address (shared by the whole page, so each picture is fetched once).
async function cssWithPicturesInside(text, inline) {
  const values = new Map();
  const addresses = [];
  text.replace(CSS_URL, (whole, quote, address) => {
    if (/^https?:/i.test(address) && !/\.(css|woff2?|ttf|otf|eot)(\?|#|$)/i.test(address)) addresses.push(address);
    return whole;
  });
  await Promise.all(addresses.map(async (a) => values.set(a, await inline(a))));
  return text.replace(CSS_URL, (whole, quote, address) => {
    const data = values.get(address);
    return data && data !== address ? 'url("' + data + '")' : whole;
  });
}

async function singleFilePage(tabId) {
  const snapshot = JSON.parse(await runInTab(tabId, pageSnapshot, []));
  const doc = new DOMParser().parseFromString('<!DOCTYPE html>' + snapshot.html, 'text/html');
  const fetched = new Map();
  const inline = (address) => {
    if (!fetched.has(address)) fetched.set(address, dataAddress(address));
    return fetched.get(address);
  };

  // Pictures of the page: images, image buttons, video posters.
  const pictures = [];
  for (const el of doc.querySelectorAll('img[src], input[type="image" i][src]')) pictures.push([el, 'src']);
  for (const el of doc.querySelectorAll('video[poster]')) pictures.push([el, 'poster']);
  const inlined = pictures.map(([el, name]) => inline(el.getAttribute(name)));
  // Stylesheets of the page, their addresses relative to their own.
  const sheets = [];
  for (const link of Array.from(doc.querySelectorAll('link[rel~="stylesheet" i][href]'))) {
    const href = link.getAttribute('href');
    sheets.push([link, href, stylesheetText(href)]);
  }
  for (const [link, href, pending] of sheets) {
    const css = await pending;
    if (css === null) continue;
    const style = doc.createElement('style');
    style.textContent = cssWithAbsoluteAddresses(css, href);
    link.replaceWith(style);
  }
  const styles = Array.from(doc.querySelectorAll('style'), (style) => [style, cssWithPicturesInside(style.textContent, inline)]);
  const styled = Array.from(doc.querySelectorAll('[style]'), (el) => [el, cssWithPicturesInside(el.getAttribute('style'), inline)]);
  for (let i = 0; i < pictures.length; i++) {
    const [el, name] = pictures[i];
    el.setAttribute(name, (await inlined[i]) || el.getAttribute(name));
  }
  for (const [style, pending] of styles) style.textContent = await pending;
  for (const [el, pending] of styled) el.setAttribute('style', await pending);

  for (const m of Array.from(doc.querySelectorAll('meta[charset], meta[http-equiv="Content-Type" i]'))) m.remove();
  const charset = doc.createElement('meta');
  charset.setAttribute('charset', 'utf-8');
  doc.head.prepend(charset);
  doc.head.prepend(doc.createComment(' saved by Tessaly from ' + snapshot.url.replace(/--/g, '-\u2010') + ' '));
  return '<!DOCTYPE html>\n' + doc.documentElement.outerHTML;
}

// --- The port -----------------------------------------------------------------------------------

// --- Pictures ----------------------------------------------------------------------------------

// A reply carries pictures up to this many characters of base64; the others of the batch are
// marked "later" and asked for again, and one that would not fit alone is left to Tessaly.
const PICTURE_REPLY_CHARS = 32 * 1024 * 1024;

function blobBase64(blob) {
  return new Promise((resolve) => {
    const reader = new FileReader();
    reader.onload = () => {
      const data = String(reader.result);
      resolve(data.slice(data.indexOf(',') + 1));
    };
    reader.onerror = () => resolve(null);
    reader.readAsDataURL(blob);
  });
}

// One picture fetched with the browser's own rights (its cookies; its cache, where the page has
// already loaded it): [media type, base64], 'large' over `max` bytes, or null.
async function pictureFile(url, max) {
  if (!/^https?:/i.test(url)) return null;
  try {
    const response = await fetch(url, { cache: 'force-cache', credentials: 'include' });
    if (!response.ok) return null;
    if (Number(response.headers.get('content-length') || 0) > max) return 'large';
    const blob = await response.blob();
    if (blob.size > max) return 'large';
    const data = await blobBase64(blob);
    return data === null ? null : [response.headers.get('content-type') || blob.type || '', data];
  } catch (e) {
    return null;
  }
}

async function pictures(tabId, urls, max, progress) {
  await oneTab(tabId);
  let found = new Array(urls.length).fill(null);
  // First in the page, where the browser keeps what the page loaded; then, for what the page may
  // not fetch (other sites without their leave), with the extension's own rights.
  try {
    const inPage = JSON.parse(await runInTab(tabId, tessalyFetchPictures, [urls, max]));
    if (Array.isArray(inPage) && inPage.length === urls.length) found = inPage;
  } catch (e) {
    // a page the browser keeps extensions out of
  }
  const left = [];
  urls.forEach((url, i) => {
    if (found[i] === null) left.push(i);
  });
  await eachAtOnce(left, async (i) => { found[i] = await pictureFile(urls[i], max); }, progress);
  let chars = 0;
  return found.map((f) => {
    if (!Array.isArray(f)) return f;
    const size = f[0].length + f[1].length;
    if (size > PICTURE_REPLY_CHARS) return null;
    if (chars + size > PICTURE_REPLY_CHARS) return 'later';
    chars += size;
    return f;
  });
}

async function perform(message, progress) {
  switch (message.op) {
    case 'windows': return allTabs();
    case 'tab': return oneTab(message.tabId);
    case 'tabState': return tabState(message.tabId);
    case 'read': return readElements(message.tabId, message.kind, message.tag, progress);
    case 'newWindow': return newWindow(message.url);
    case 'navigate': return navigate(message.tabId, message.url);
    case 'savePage': return savePage(message.tabId);
    case 'pictures': return pictures(message.tabId, message.urls || [], Number(message.maxBytes) || 0, progress);
    default: throw new Error('unknown request ' + String(message.op));
  }
}

async function answer(port, message) {
  if (!message || typeof message.id !== 'number') return;
  // Progress notes, at most a few a second: each one gives the request more time on Tessaly's side.
  let lastNote = 0;
  const progress = (done, total) => {
    const now = Date.now();
    if (now - lastNote < 250 && done !== total) return;
    lastNote = now;
    try {
      port.postMessage({ id: message.id, progress: done, total });
    } catch (e) {
      // Tessaly has gone
    }
  };
  let reply;
  try {
    reply = { id: message.id, ok: true, result: await perform(message, progress) };
    if (typeof reply.result === 'object' && reply.result && typeof reply.result.data === 'string' &&
        reply.result.data.length > MAX_REPLY_CHARS) {
      reply = { id: message.id, ok: false, error: 'The page is too large to save in one file.' };
    }
  } catch (e) {
    const error = String((e && e.message) || e);
    // The browser keeps extensions out of its own pages and its add-on store.
    const refused = /cannot access|cannot be scripted|missing host permission|privileged|not allowed to/i.test(error);
    reply = { id: message.id, ok: false, error, refused };
  }
  try {
    port.postMessage(reply);
  } catch (e) {
    // Tessaly has gone; nothing waits for the answer.
  }
}

// --- Ways to start Tessaly ---------------------------------------------------------------------

action.onClicked.addListener((tab) => startTessaly(tab, 'window'));

api.commands.onCommand.addListener(async (command, tab) => {
  if (command !== 'start-tessaly') return;
  if (!tab) [tab] = await api.tabs.query({ active: true, lastFocusedWindow: true });
  startTessaly(tab, 'window');
});

menus.onClicked.addListener((info, tab) => {
  if (info.menuItemId === MENU_PAGE) startTessaly(tab, 'window');
  else if (info.menuItemId === MENU_IMAGE) startTessaly(tab, 'gallery');
});

api.runtime.onInstalled.addListener(createMenus);
if (isFirefox) createMenus();
