// Hands a link that would open a new window (target "_blank", or a click with Ctrl or Shift) to
// the desktop's default handler, when its scheme is one a browser or mail or phone program takes.
(() => {
  const handedOver = new Set(['http:', 'https:', 'mailto:', 'tel:']);

  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;

    const link = event
      .composedPath()
      .find((node) => typeof node.nodeName === 'string' && node.nodeName.toUpperCase() === 'A');
    if (!link || !link.href) return;
    if (link.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;

    let url;
    try {
      url = new URL(link.href);
    } catch {
      return;
    }
    if (!handedOver.has(url.protocol)) return;

    event.preventDefault();
    // Opening the browser fails silently, like every hand-off to it.
    window.__VELMORA__.invoke('plugin:opener|open_url', { url: url.toString() }).catch(() => {});
  });
})();
