// The page's icons and, on a static host, its manifest and its service worker, which keeps the
// page for play with no network (build/offline.js). None of them is needed for the first screen,
// and each costs the page's own thread as it loads: a browser fetches and draws the icons there.

/**
 * The worker is registered once the welcome is drawn (`drawn`): its install fetches every file
 * again (from the browser's cache by then) and would otherwise take the processor from the
 * start. The icons and the manifest are linked then too, and where a worker is registered, once
 * it keeps the page: the browser then takes them from its cache rather than from the network a
 * second time.
 * @param {Promise<void>} drawn
 */
export function linkLater(drawn) {
  const later = /** @type {HTMLTemplateElement | null} */ (document.getElementById('head-later'));
  if (!later) {
    return;
  }
  const hosted = later.content.querySelector('link[rel="manifest"]') && 'serviceWorker' in navigator;
  const kept = !hosted ? drawn : drawn.then(() => navigator.serviceWorker.register('sw.js'))
      .then(keeping)
      .catch((error) => console.warn('stockgame: the page will not play offline:', error));
  kept.then(() => {
    document.head.append(later.content);
    later.remove();
  });
}

/**
 * Settles once a worker controls the page: a worker that fails to install leaves it without its
 * icons, as without its worker.
 * @returns {Promise<unknown> | undefined}
 */
const keeping = () => (navigator.serviceWorker.controller ? undefined : new Promise((settled) => {
  navigator.serviceWorker.addEventListener('controllerchange', settled, {once: true});
}));
