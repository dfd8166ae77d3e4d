// Fetches pictures inside a page as the page's own requests (its cookies, its share of the
// browser's cache), giving a JSON text: for each address [media type, base64], 'large' or null.
// Shared by the browser extension, which runs it in a tab, and the DevTools link, which evaluates
// it in the page.
function tessalyFetchPictures(urls, max) {
  // Firefox gives content scripts the page's own fetch as content.fetch; their plain fetch is the
  // extension's.
  const pageFetch = (typeof content !== 'undefined' && content && typeof content.fetch === 'function')
    ? content.fetch.bind(content) : fetch;
  const one = async (url) => {
    try {
      const response = await pageFetch(url, { cache: 'force-cache', credentials: 'include' });
      if (!response.ok) return null;
      if (Number(response.headers.get('content-length') || 0) > max) return 'large';
      const blob = await response.blob();
      if (blob.size > max) return 'large';
      const data = await new Promise((resolve) => {
        const reader = new FileReader();
        reader.onload = () => resolve(String(reader.result));
        reader.onerror = () => resolve(null);
        reader.readAsDataURL(blob);
      });
      if (data === null) return null;
      return [response.headers.get('content-type') || blob.type || '', data.slice(data.indexOf(',') + 1)];
    } catch (e) {
      return null;
    }
  };
  return Promise.all(urls.map(one)).then((found) => JSON.stringify(found));
}
