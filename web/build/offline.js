// What makes the hosted page play with no network and keep a place on a phone's home screen: its
// web app manifest and its service worker.
'use strict';

const MANIFEST = {
  name: 'stockgame',
  short_name: 'stockgame',
  description: 'A stock-trading game, played one day at a time in a text console.',
  start_url: './',
  scope: './',
  display: 'standalone',
  background_color: '#000000',
  theme_color: '#000000',
  icons: [
    {src: 'icon-192.png', sizes: '192x192', type: 'image/png'},
    {src: 'icon-512.png', sizes: '512x512', type: 'image/png'},
  ],
};

// The service worker: the files of one version, cached together when it installs. The page is
// fetched from the network first, so a new version is seen at once, and from the cache when the
// network fails, with the files of its own version; every other file is named by its content,
// so the cached one is always right. The files the page has just loaded are taken from the
// browser's own cache, so that a first visit costs each file once, even from a host that sends no
// cache headers; the page itself is taken from there only if it is this version's (its hash is the
// version's name), and fetched afresh otherwise.
function serviceWorker(version, files) {
  return `'use strict';
const CACHE = 'stockgame-${version}';
const FILES = ${JSON.stringify(files)};

async function isThisVersion(response) {
  const hash = await crypto.subtle.digest('SHA-256', await response.arrayBuffer());
  const hex = [...new Uint8Array(hash)].map((byte) => byte.toString(16).padStart(2, '0')).join('');
  return hex.startsWith('${version}');
}

async function keep(cache, file) {
  let response = await fetch(file, {cache: 'force-cache'});
  if (file === './' && !(response.ok && await isThisVersion(response.clone()))) {
    response = await fetch(file, {cache: 'reload'});
  }
  if (!response.ok) {
    throw new Error(\`\${file}: \${response.status}\`);
  }
  await cache.put(file, response);
}

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE)
                      .then((cache) => Promise.all(FILES.map((file) => keep(cache, file))))
                      .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
                      .then((keys) => Promise.all(keys.filter((key) => key.startsWith('stockgame-') &&
                                                                       key !== CACHE)
                                                      .map((key) => caches.delete(key))))
                      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  if (request.mode === 'navigate') {
    event.respondWith(fetch(request).catch(
        () => caches.open(CACHE).then((cache) => cache.match('./'))));
    return;
  }
  event.respondWith(caches.open(CACHE).then((cache) => cache.match(request))
                        .then((found) => found || fetch(request)));
});
`;
}

module.exports = {MANIFEST, serviceWorker};
