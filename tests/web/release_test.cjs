// The release's two files of the web game, as a player gets them:
//
// - stockgame-V.html, opened from disk (file://) in Chromium, Firefox and WebKit: the welcome, a
//   day, a save, and the record after a reload; and, where the browser keeps no data for the
//   page, a line that says so at load while the game plays;
// - stockgame-V-web.zip, unpacked and served from 127.0.0.1 with its precompressed files, in the
//   three engines: it plays; after one visit it plays again with the network off, from its
//   service worker, and keeps its record; a new version served after it replaces it at the next
//   load, file for file; and its first screen over a phone's slow link (Chromium).
//
//   node --test tests/web/release_test.cjs
//
// with STOCKGAME_DIST (the release's folder), STOCKGAME_VERSION, STOCKGAME_PAGE (the page's folder
// the release was made from, build/web/page, from which a second version is made) and what
// browsers.cjs asks for in the environment. Figures (the sizes, the first screen over a slow
// link) are printed; the single file's size is tested.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');

const {EVERY_ENGINE, MENU, SAVED, RICH, serve, withBrowser, inEngines, engineOf, newTab, shows,
  openGame, type,
  unpackHosted, hostedFiles} = require('./browsers.cjs');

const DIST = path.resolve(process.env.STOCKGAME_DIST);
const VERSION = process.env.STOCKGAME_VERSION;
const PAGE = path.resolve(process.env.STOCKGAME_PAGE);
const SINGLE = path.join(DIST, `stockgame-${VERSION}.html`);
const ZIP = path.join(DIST, `stockgame-${VERSION}-web.zip`);
const WELCOME = 'Press <space> to continue.';

async function playADayAndSave(page) {
  await type(page, ' ');
  await shows(page, `${MENU}\n>>`);
  await type(page, `${RICH} h Ann\r`);
  await shows(page, SAVED);
  await type(page, 'p\r');
  await shows(page, 'Press space bar to continue.');
  await type(page, ' ');
  await shows(page, 'Today is January 2nd, 2005');
}

// At most 180 KiB gzipped for the page in one file, and 140 KiB for the files the hosted page
// loads (its service worker, manifest and icons aside), the account line and the chart included.
test('the pages are small', () => {
  const size = zlib.gzipSync(fs.readFileSync(SINGLE), {level: 9}).length;
  console.log(`figure: ${path.basename(SINGLE)}, gzipped: ${(size / 1024).toFixed(0)} KiB`);
  assert.ok(size <= 180 * 1024, `${size} bytes`);

  const folder = unpackHosted(ZIP);
  const loaded = hostedFiles(folder);
  let hosted = 0;
  for (const name of loaded) {
    hosted += fs.statSync(path.join(folder, `${name}.gz`)).size;
  }
  console.log(`figure: the hosted page's files (${loaded.length}), gzipped: ` +
              `${(hosted / 1024).toFixed(0)} KiB`);
  assert.ok(hosted <= 140 * 1024, `${hosted} bytes`);
});

// Each carries the licences of the code it holds: the game's, and xterm.js's (MIT: its notice goes
// with every copy).
test('the pages carry their licences', () => {
  const owed = ['Copyright (c) 2026 the stockgame developers', 'Copyright (c) 2017-2019, The xterm.js authors'];
  const head = fs.readFileSync(SINGLE, 'utf8').split('-->')[0];
  const told = fs.readFileSync(path.join(unpackHosted(ZIP), 'LICENSES.txt'), 'utf8');
  for (const notice of owed) {
    assert.ok(head.startsWith('<!doctype html>\n<!--') && head.includes(notice), `the one file: ${notice}`);
    assert.ok(told.includes(notice), `the hosted page: ${notice}`);
  }
});

// The address of the page's link of `kind` (its icon, its manifest), which the page links once
// its welcome is drawn.
async function linkedOnceDrawn(page, kind) {
  const link = `document.head.querySelector('link[rel="${kind}"]')`;
  await page.waitForFunction(`${link} !== null`, {timeout: 10000});
  return page.evaluate(`${link}.href`);
}

inEngines(EVERY_ENGINE, 'the page in one file plays from disk and keeps its record', async (browser) => {
  const page = await openGame(browser, `file://${SINGLE}`);
  assert.equal(await page.$eval('#notice', (notice) => notice.hidden), true);
  assert.match(await linkedOnceDrawn(page, 'icon'), /^data:image\/svg\+xml,/);
  await playADayAndSave(page);
  page.on('dialog', (dialog) => dialog.accept());
  await page.reload();
  await shows(page, WELCOME);
  await shows(page, 'acheived by Ann In 1 days.');
});

test('the page in one file says at load when the browser keeps no data for it', async () => {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'stockgame-profile-'));
  fs.mkdirSync(path.join(profile, 'Default'));
  // Chromium's setting that blocks every site's data.
  fs.writeFileSync(path.join(profile, 'Default', 'Preferences'), JSON.stringify(
      {profile: {default_content_setting_values: {cookies: 2}}}));
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, `file://${SINGLE}`);
    assert.equal(await page.$eval('#notice', (notice) => notice.hidden), false);
    await type(page, ' ');
    await shows(page, `${MENU}\n>>`);
  }, 'chromium', profile);
});

// The hosted page's second version: the same page with one statement more in its script (a byte
// more would not outlast the minifier), packed as the release packs it, beside the first.
function secondVersion(first) {
  const work = path.dirname(first);
  const changed = path.join(work, 'changed-page');
  fs.cpSync(PAGE, changed, {recursive: true});
  fs.appendFileSync(path.join(changed, 'page.js'), '\nwindow.stockgameSecondVersion = true;\n');
  const second = path.join(work, 'second');
  childProcess.execFileSync('node', [path.join(__dirname, '..', '..', 'web', 'build', 'pages.js'),
                                     'hosted', changed, second], {env: {...process.env,
    NODE_PATH: path.resolve(process.env.STOCKGAME_NPM, 'node_modules')}});
  return second;
}

// The network is cut off by the server itself, which every engine sees alike.
inEngines(EVERY_ENGINE, 'the page for a static host plays, then offline with its record, and gives way ' +
          'to a new version', async (browser) => {
  const first = unpackHosted(ZIP);
  const second = secondVersion(first);
  let root = first;
  const requests = [];
  const server = await serve(() => root, (asked, bytes) => requests.push({asked, bytes}));
  const url = `http://127.0.0.1:${server.address().port}/`;
  const scripts = (page) => page.$$eval('script[src]', (found) => found.map((script) => script.src));
  // Whether every one of the addresses is a file of `folder`.
  const own = (folder, addresses) =>
      addresses.every((address) => fs.existsSync(path.join(folder, new URL(address).pathname)));
  try {
    const page = await openGame(browser, url);
    assert.ok(own(first, await scripts(page)));
    for (const kind of ['icon', 'manifest', 'apple-touch-icon']) {
      assert.ok(own(first, [await linkedOnceDrawn(page, kind)]), kind);
    }
    await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
    await page.waitForFunction(() => navigator.serviceWorker.controller !== null);
    // The first visit, its service worker's install included, costs each file once. WebKit's
    // browser under WebDriver sends the worker's fetches to the network whatever their cache mode
    // (so does a page's own fetch with force-cache there), so there the count is only printed.
    const asked = requests.map((request) => request.asked);
    const twice = asked.filter((path, at) => asked.indexOf(path) !== at);
    if ((await engineOf(browser)) === 'webkit') {
      console.log(`figure: WebKit's first visit, asked again for its worker: ${twice.join(' ')}`);
    } else {
      assert.deepEqual(twice, [], `asked again: ${twice.join(' ')}`);
    }
    const bytes = requests.reduce((sum, request) => sum + request.bytes, 0);
    console.log(`figure: the hosted page's first visit, its service worker's files included: ` +
                `${requests.length} files, ${(bytes / 1024).toFixed(0)} KiB sent`);

    // No network: the service worker has the page and all its files, and the record is kept.
    server.offline = true;
    page.on('dialog', (dialog) => dialog.accept());
    await page.reload();
    await shows(page, WELCOME);
    await playADayAndSave(page);
    await page.reload();
    await shows(page, 'acheived by Ann In 1 days.');
    server.offline = false;

    // A new version on the host: the next load is all of it, none of the old one.
    root = second;
    await page.reload();
    await shows(page, WELCOME);
    const loaded = await scripts(page);
    assert.ok(own(second, loaded) && !own(first, loaded), loaded.join(' '));
    const fetched = await page.evaluate(() => performance.getEntriesByType('resource')
        .map((entry) => new URL(entry.name).pathname.slice(1))
        .filter((name) => /\.[0-9a-f]{12}\./.test(name)));
    const named = fs.readdirSync(second).filter((name) => /\.[0-9a-f]{12}\.(js|wasm)$/.test(name));
    assert.ok(named.length === 4 && fetched.length >= named.length &&
              own(second, fetched.map((name) => url + name)), fetched.join(' '));
    // Once its service worker has taken over, the new version plays offline too.
    const secondCache = fs.readFileSync(path.join(second, 'sw.js'), 'utf8')
                            .match(/const CACHE = '([^']+)'/)[1];
    await page.waitForFunction(async (name) => (await caches.keys()).join() === name &&
                                   navigator.serviceWorker.controller?.state === 'activated',
                               {timeout: 10000}, secondCache);
    server.offline = true;
    await page.reload();
    await shows(page, WELCOME);
    const offline = await scripts(page);
    assert.ok(own(second, offline), offline.join(' '));
    await shows(page, 'acheived by Ann In 1 days.');
  } finally {
    server.close();
  }
});

// A first visit over a slow link, as a phone's: 1.6 Mbit/s, 150 ms.
test('the page for a static host: its first screen over a phone\'s link', async () => {
  const folder = unpackHosted(ZIP);
  const server = await serve(() => folder);
  const url = `http://127.0.0.1:${server.address().port}/`;
  try {
    await withBrowser([], async (browser) => {
      const page = await newTab(browser);
      await page.emulateNetworkConditions({download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150});
      const started = Date.now();
      await page.goto(url);
      await shows(page, WELCOME);
      console.log(`figure: the hosted page's first screen at 1.6 Mbit/s and 150 ms: ` +
                  `${Date.now() - started} ms`);
    });
  } finally {
    server.close();
  }
});
