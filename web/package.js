// Packs the page for a release, from the folder the `web` preset makes:
//
//   node web/package.js single PAGE GAME_JS OUT_HTML
//     the whole game in one HTML file that plays when opened from disk: the style and the scripts
//     inline, as classic scripts, and GAME_JS the game built with its WebAssembly inside
//     (-sSINGLE_FILE);
//   node web/package.js hosted PAGE OUT_FOLDER
//     the page for any static host: the style inline, the page's own two scripts as one, every
//     other file but the page and its service worker named with a hash of its content, so that a
//     new version never mixes with a cached old one; a web app manifest, icons and a service
//     worker, so that a visited page plays offline and a phone can keep it on its home screen;
//     and each file beside its gzip and brotli forms.
//
// Both are made small: the page's own scripts and the game's glue minified with terser (from the
// page's npm folder, which NODE_PATH names), the style with its comments and spaces taken out.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const terser = require('terser');

const [mode, ...args] = process.argv.slice(2);

function read(file) {
  return fs.readFileSync(file, 'utf8');
}

// Replaces the one place `needle` stands in `text`; the replacement is taken as it is (no `$`
// patterns), since it is code.
function replaceOnce(text, needle, replacement) {
  const at = text.indexOf(needle);
  if (at < 0 || text.indexOf(needle, at + 1) >= 0) {
    throw new Error(`package.js: expected one ${needle}`);
  }
  return text.slice(0, at) + replacement + text.slice(at + needle.length);
}

// Code that can stand inside <script>: nothing in it may close the element or open a comment.
function inlineScript(code) {
  return code.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');
}

// A script made smaller; its top-level names (createStockgame, the view) stay as they are.
async function minified(code) {
  return (await terser.minify(code, {compress: {passes: 2}, mangle: true})).code;
}

// A style sheet without its comments and the spaces it needs not have. The spaces around + and -
// stay: calc() needs them.
function minifiedStyle(css) {
  return css.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\s+/g, ' ')
      .replace(/ ?([{};:,>]) ?/g, '$1').replace(/;}/g, '}').trim();
}

// xterm.js's style without the rules for what the game never draws: its text has no underline,
// overline or strike-through (the game writes none, and the keys it echoes never carry an escape
// sequence through), and the page adds no decorations.
function withoutUnusedRules(css) {
  return css.replace(/[^{}]*xterm-(underline|overline|strikethrough|decoration)[^{}]*\{[^}]*\}/g, '');
}

// The page with its own style, and xterm.js's, minified and inline, and its lines without their
// indent (nothing in the page keeps its white space as written).
function withInlineStyle(html, page) {
  html = html.replace(/\n[ \t]+/g, '\n');
  html = html.replace(/<style>([\s\S]*?)<\/style>/, (whole, css) => `<style>${minifiedStyle(css)}</style>`);
  const xtermStyle = withoutUnusedRules(minifiedStyle(read(path.join(page, 'xterm.css'))));
  return replaceOnce(html, '<link rel="stylesheet" href="xterm.css">', `<style>${xtermStyle}</style>`);
}

async function single(page, gameScript, output) {
  let html = withInlineStyle(read(path.join(page, 'index.html')), page);
  // The WebAssembly is inside the game's script: there is no file to fetch early.
  html = html.replace(/<link rel="preload" href="stockgame.wasm"[^>]*>\n/, '');
  const scripts = {
    'xterm.js': read(path.join(page, 'xterm.js')),
    'stockgame.js': await minified(read(gameScript)),
    'view.js': await minified(read(path.join(page, 'view.js'))),
    'main.js': await minified(read(path.join(page, 'main.js'))),
  };
  for (const [name, code] of Object.entries(scripts)) {
    html = replaceOnce(html, `<script src="${name}" defer></script>`,
                       `<script>\n${inlineScript(code)}\n</script>`);
  }
  fs.writeFileSync(output, html);
}

// The icon: a rising line on black, as the page's favicon draws it. The hosted page's icons are
// PNGs: a browser makes a whole document of an SVG icon to draw it, on the page's own thread.
const ICON_LINE = [[2, 12], [6, 8], [9, 11], [14, 4]];

const CRC_TABLE = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// The icon drawn at `size` pixels square, the line's edges smoothed, as a PNG.
function iconPng(size) {
  const scale = size / 16;
  const halfWidth = 1 * scale;
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = Buffer.alloc(1 + size * 3);  // filter type 0, then RGB
    for (let x = 0; x < size; x += 1) {
      const px = (x + 0.5) / scale;
      const py = (y + 0.5) / scale;
      let distance = Infinity;
      for (let i = 0; i + 1 < ICON_LINE.length; i += 1) {
        const [ax, ay] = ICON_LINE[i];
        const [bx, by] = ICON_LINE[i + 1];
        const t = Math.max(0, Math.min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                                              ((bx - ax) ** 2 + (by - ay) ** 2)));
        distance = Math.min(distance, Math.hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay)));
      }
      const cover = Math.max(0, Math.min(1, halfWidth - distance * scale + 0.5));
      row[1 + x * 3] = Math.round(0x33 * cover);
      row[2 + x * 3] = Math.round(0xcc * cover);
      row[3 + x * 3] = Math.round(0x33 * cover);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits a channel, RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', zlib.deflateSync(Buffer.concat(rows), {level: 9})),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

function hashed(name, content) {
  const hash = crypto.createHash('sha256').update(content).digest('hex').slice(0, 12);
  const dot = name.lastIndexOf('.');
  return `${name.slice(0, dot)}.${hash}${name.slice(dot)}`;
}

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

// A first line that asks Chromium to compile the whole script on another thread as it downloads,
// instead of each function on the page's own thread the first time it is called: the page calls
// most of its scripts' code as it loads, and xterm.js then sets itself up in a third of the time.
// Other browsers take it for a comment. Not in the page in one file: its scripts are inline and
// compiled on the page's own thread, where compiling all at once would only add to its work.
const COMPILE_WHOLE = '//# allFunctionsCalledOnLoad\n';

async function hosted(page, output) {
  fs.rmSync(output, {recursive: true, force: true});
  fs.mkdirSync(output, {recursive: true});
  const names = {};
  const minify = new Set(['stockgame.js', 'page.js']);
  // The page's own scripts, the view's and then the page's, in one file: one request fewer, and
  // the two compress better together.
  const contentOf = (name) => (name === 'page.js' ?
    Buffer.from(read(path.join(page, 'view.js')) + read(path.join(page, 'main.js'))) :
    fs.readFileSync(path.join(page, name)));
  for (const name of ['xterm.js', 'stockgame.js', 'stockgame.wasm', 'page.js']) {
    let content = contentOf(name);
    if (minify.has(name)) {
      content = Buffer.from(await minified(content.toString('utf8')));
    }
    if (name.endsWith('.js')) {
      content = Buffer.concat([Buffer.from(COMPILE_WHOLE), content]);
    }
    names[name] = hashed(name, content);
    fs.writeFileSync(path.join(output, names[name]), content);
  }
  let html = withInlineStyle(read(path.join(page, 'index.html')), page);
  html = replaceOnce(html, html.match(/<link rel="icon" href="data:[^"]*">/)[0],
                     '<link rel="icon" href="icon-32.png">');
  html = replaceOnce(html, '<link rel="preload" href="stockgame.wasm"',
                     '<link rel="manifest" href="manifest.webmanifest">\n' +
                     '<link rel="apple-touch-icon" href="icon-192.png">\n' +
                     '<meta name="theme-color" content="#000000">\n' +
                     `<link rel="preload" href="${names['stockgame.wasm']}"`);
  html = replaceOnce(html, '<script src="xterm.js"', `<script src="${names['xterm.js']}"`);
  html = replaceOnce(html, '<script src="stockgame.js"',
                     `<script src="${names['stockgame.js']}" data-wasm="${names['stockgame.wasm']}"`);
  html = replaceOnce(html, '<script src="view.js" defer></script>\n', '');
  html = replaceOnce(html, '<script src="main.js"', `<script src="${names['page.js']}"`);
  fs.writeFileSync(path.join(output, 'index.html'), html);
  fs.writeFileSync(path.join(output, 'manifest.webmanifest'), JSON.stringify(MANIFEST, null, 2) + '\n');
  fs.writeFileSync(path.join(output, 'icon-32.png'), iconPng(32));
  fs.writeFileSync(path.join(output, 'icon-192.png'), iconPng(192));
  fs.writeFileSync(path.join(output, 'icon-512.png'), iconPng(512));

  const files = ['./', ...Object.values(names), 'manifest.webmanifest', 'icon-32.png',
                 'icon-192.png', 'icon-512.png'];
  const version = crypto.createHash('sha256').update(html).digest('hex').slice(0, 12);
  fs.writeFileSync(path.join(output, 'sw.js'), serviceWorker(version, files));

  for (const name of fs.readdirSync(output)) {
    if (/\.(html|js|css|wasm|webmanifest)$/.test(name)) {
      const content = fs.readFileSync(path.join(output, name));
      fs.writeFileSync(path.join(output, `${name}.gz`), zlib.gzipSync(content, {level: 9}));
      fs.writeFileSync(path.join(output, `${name}.br`), zlib.brotliCompressSync(content, {
        params: {[zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY},
      }));
    }
  }
}

const fail = (error) => {
  console.error(`package.js: ${error.stack || error}`);
  process.exit(1);
};
if (mode === 'single' && args.length === 3) {
  single(...args).catch(fail);
} else if (mode === 'hosted' && args.length === 2) {
  hosted(...args).catch(fail);
} else {
  console.error('usage: node web/package.js single PAGE GAME_JS OUT_HTML | hosted PAGE OUT_FOLDER');
  process.exit(2);
}
