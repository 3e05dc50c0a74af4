// What the browser tests share: the browsers (Debian's Chromium and Firefox ESR, driven by
// puppeteer-core, Firefox over WebDriver BiDi; and WebKitGTK over WebDriver, webkit.cjs), a static
// server, and the moves of a player who reads the page's terminal as text.
//
// STOCKGAME_NPM names the folder whose node_modules hold puppeteer-core (build/web/web/npm);
// CHROMIUM and FIREFOX, if set, name the browsers (/usr/bin/chromium and /usr/bin/firefox-esr
// otherwise), and webkit.cjs says what names WebKit's.
'use strict';

const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');

const puppeteer = require(path.resolve(process.env.STOCKGAME_NPM, 'node_modules', 'puppeteer-core'));
const webkit = require('./webkit.cjs');
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const FIREFOX = process.env.FIREFOX || '/usr/bin/firefox-esr';

const MENU = 'Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?';
const SAVED = 'Congratulations! You will forever go down as the high-';
const REFUSED = "Your score minus the loan isn't the high score.";
const NOT_SAVED = 'The high score could not be saved; the old record stands.';
const ENDED = '[The game has ended. Press Enter, or New game, to play again.]';
// Sells 100 shares short and pays the loan back: cash far above any record of a new game's.
const RICH = 'b 1 -100 l p 99999';

// Serves the files of the folder `root()` names (it may change between requests) from
// 127.0.0.1, as a static host does: with their types, and in their brotli or gzip form where the
// browser takes it and the folder has it (NAME.br, NAME.gz); no cache headers. `served` is told
// each file served: the path asked for and the bytes sent. While the server's `offline` is set,
// every request is cut off, as when the network is gone.
function serve(root, served = () => {}) {
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.wasm': 'application/wasm',
    '.webmanifest': 'application/manifest+json',
    '.svg': 'image/svg+xml',
    '.png': 'image/png',
  };
  const server = http.createServer((request, response) => {
    if (server.offline) {
      request.socket.destroy();
      return;
    }
    const asked = request.url.split('?')[0];
    const name = asked.endsWith('/') ? 'index.html' : path.basename(asked);
    const file = path.join(root(), name);
    const accepted = request.headers['accept-encoding'] || '';
    const encoding = ['br', 'gzip'].find((form) => accepted.includes(form) &&
                                                   fs.existsSync(`${file}.${form === 'br' ? 'br' : 'gz'}`));
    fs.readFile(encoding ? `${file}.${encoding === 'br' ? 'br' : 'gz'}` : file, (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      const headers = {'Content-Type': types[path.extname(name)] || 'application/octet-stream'};
      if (encoding) {
        headers['Content-Encoding'] = encoding;
      }
      response.writeHead(200, headers);
      response.end(data);
      served(asked, data.length);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

const engines = {
  // With its scroll bars, which headless Chromium would hide, as a player's browser shows them.
  chromium: (extraArguments) => ({
    executablePath: CHROMIUM,
    ignoreDefaultArgs: ['--hide-scrollbars'],
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
           ...extraArguments],
  }),
  firefox: () => ({browser: 'firefox', executablePath: FIREFOX}),
};

// A browser with a fresh profile, or the one named (Chromium and Firefox), and `env` added to its
// environment.
async function launch(engine, extraArguments, profile, env = {}) {
  if (engine === 'webkit') {
    return webkit.launchWebKit(env);
  }
  return puppeteer.launch({
    ...engines[engine](extraArguments),
    env: {...process.env, ...env},
    headless: true,
    userDataDir: profile || fs.mkdtempSync(path.join(os.tmpdir(), 'stockgame-profile-')),
    defaultViewport: {width: 900, height: 1100},
  });
}

function newTab(browser) {
  return browser.newPage();
}

// Runs `play` with a browser of its own (Chromium unless named, with a fresh profile unless one
// is named), closed afterwards whatever happens.
async function withBrowser(extraArguments, play, engine = 'chromium', profile = undefined, env = {}) {
  const browser = await launch(engine, extraArguments, profile, env);
  try {
    await play(browser);
  } finally {
    await browser.close();
  }
}

// Each check runs in the engines it names, each where it is installed: Chromium, Firefox and
// WebKit for what a player does; Chromium and Firefox alone where the check needs more than
// WebDriver gives (touch, the network's speed, a script before the page's own, the browser's
// processor time).
const EVERY_ENGINE = ['chromium', 'firefox', 'webkit'];
const NOT_WEBKIT = ['chromium', 'firefox'];
const INSTALLED = {chromium: CHROMIUM, firefox: FIREFOX, webkit: webkit.DRIVER};

function inEngines(names, name, play, env = {}) {
  for (const engine of names) {
    const missing = engine !== 'chromium' && !fs.existsSync(INSTALLED[engine]);
    test(`${name} (${engine})`, {skip: missing && `no ${INSTALLED[engine]}`},
         () => withBrowser([], play, engine, undefined, env));
  }
}

// The fonts of a machine whose courier and Courier New are Nimbus Mono PS, a face with a line gap
// (fonts-urw-base35): the system's fonts, less Liberation and DejaVu's monospace.
function nimbusFonts() {
  const file = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'stockgame-fonts-')), 'fonts.conf');
  fs.writeFileSync(file, `<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <selectfont><rejectfont>
    <glob>*/Liberation*</glob><glob>*/liberation/*</glob><glob>*/DejaVuSansMono*</glob>
  </rejectfont></selectfont>
</fontconfig>
`);
  return {FONTCONFIG_FILE: file};
}

// Which engine `browser` is, from its user agent: 'chromium', 'firefox' or 'webkit'.
async function engineOf(browser) {
  const agent = await browser.userAgent();
  return agent.includes('Firefox') ? 'firefox' : agent.includes('Chrome') ? 'chromium' : 'webkit';
}

// The terminal's text, in the page: a line a row, the blanks at the ends taken off, what scrolled
// off the screen included.
function screenText() {
  const buffer = window.stockgame.term.buffer.active;
  let text = '';
  for (let row = 0; row < buffer.length; row += 1) {
    const line = buffer.getLine(row);
    // A line longer than the screen is wide goes on in the next row.
    text += (row === 0 || line.isWrapped ? '' : '\n') + line.translateToString(!line.isWrapped ||
        row + 1 >= buffer.length || !buffer.getLine(row + 1).isWrapped);
  }
  return text.replace(/\n+$/, '');
}
const SCREEN_TEXT = `(${screenText})()`;

function screen(page) {
  return page.evaluate(SCREEN_TEXT);
}

function occurrences(text, part) {
  return text.split(part).length - 1;
}

// Waits until the screen shows `part` at least `count` times.
async function shows(page, part, count = 1) {
  await page.waitForFunction(`${SCREEN_TEXT}.split(${JSON.stringify(part)}).length - 1 >= ${count}`,
                             {timeout: 10000, polling: 20});
}

// Waits until the screen shows `count` answers to saves, accepted or refused.
async function answered(page, count) {
  await page.waitForFunction(`${SCREEN_TEXT}.split(${JSON.stringify(SAVED)}).length + ` +
                             `${SCREEN_TEXT}.split(${JSON.stringify(REFUSED)}).length - 2 >= ${count}`,
                             {timeout: 10000, polling: 20});
}

// A phone's screen, touch and all.
const PHONE = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};

// A new tab at the game's welcome, its window as big as `viewport` where one is given.
async function openGame(browser, url, viewport = undefined) {
  const page = await newTab(browser);
  if (viewport) {
    await page.setViewport(viewport);
  }
  await page.goto(url);
  await shows(page, 'Press <space> to continue.');
  return page;
}

// The longest the page's thread was held while `work` ran, by a timer that should fire every
// 5 ms.
async function heldWhile(page, work) {
  await page.evaluate(() => {
    window.longestHeld = 0;
    let last = performance.now();
    const tick = () => {
      const now = performance.now();
      window.longestHeld = Math.max(window.longestHeld, now - last);
      last = now;
      window.ticking = setTimeout(tick, 5);
    };
    tick();
  });
  await work();
  return page.evaluate(() => {
    clearTimeout(window.ticking);
    return window.longestHeld;
  });
}

// Ctrl+`key` (a key's code, as puppeteer names it), with puppeteer's `options` for the key.
async function control(page, key, options = {}) {
  await page.keyboard.down('Control');
  await page.keyboard.press(key, options);
  await page.keyboard.up('Control');
}

// Lets the pages of `url`'s site read and write the clipboard (Chromium).
function allowClipboard(browser, url) {
  return browser.defaultBrowserContext().overridePermissions(
      url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
}

// Puts `size` bytes of x on the clipboard, as a player's copy would: by the clipboard's API in
// Chromium (whose permission `allowClipboard` gives), by a copy from a text box in Firefox and
// WebKit.
async function fillClipboard(page, chromium, size) {
  if (chromium) {
    await page.evaluate((n) => navigator.clipboard.writeText('x'.repeat(n)), size);
    return;
  }
  await page.evaluate((n) => {
    const source = document.createElement('textarea');
    source.id = 'source';
    source.value = 'x'.repeat(n);
    document.body.append(source);
    source.select();
  }, size);
  await control(page, 'KeyC');
  await page.evaluate(() => document.getElementById('source').remove());
}

// A text box (#box), focused, whose paste the browser reads as text and that goes no further:
// the browser's own part of any paste. The length read is window.pastedLength.
function readingBox(page) {
  return page.evaluate(() => {
    const box = document.createElement('textarea');
    box.id = 'box';
    box.addEventListener('paste', (event) => {
      event.preventDefault();
      window.pastedLength = event.clipboardData.getData('text/plain').length;
    });
    document.body.append(box);
    box.focus();
  });
}

// The release's page for a static host (its zip), unpacked into a folder of its own; returns the
// page's folder.
function unpackHosted(zip) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'stockgame-hosted-'));
  childProcess.execFileSync('cmake', ['-E', 'tar', 'xf', path.resolve(zip)], {cwd: work});
  return path.join(work, path.basename(zip, '.zip'));
}

// The files the hosted page in `folder` loads, itself first: not its service worker's, manifest's
// or icons.
function hostedFiles(folder) {
  const html = fs.readFileSync(path.join(folder, 'index.html'), 'utf8');
  return [...new Set(['index.html',
                      ...[...html.matchAll(/(?:src|href|data-wasm)="([^"]+\.(?:js|wasm|css))"/g)]
                          .map((found) => found[1])])];
}

// A new game, past its welcome, at its first menu.
async function atTheMenu(browser, url) {
  const page = await openGame(browser, url);
  await type(page, ' ');
  await shows(page, `${MENU}\n>>`);
  return page;
}

// Types `keys` into the page's terminal; \r is Enter.
async function type(page, keys) {
  await page.keyboard.type(keys);
}

// Hands `keys` to the terminal as typing does, at once, whatever the tab's focus.
function input(page, keys) {
  return page.evaluate((data) => window.stockgame.term.input(data), keys);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

function record(page) {
  return page.evaluate(() => new Promise((resolve) => {
    const request = indexedDB.open('stockgame', 1);
    request.onsuccess = () => {
      const get = request.result.transaction('files').objectStore('files').get('scores.txt');
      get.onsuccess = () => {
        request.result.close();
        resolve(get.result === undefined ? null : new TextDecoder().decode(get.result));
      };
    };
  }));
}

function setRecord(page, text) {
  return page.evaluate((value) => new Promise((resolve) => {
    const request = indexedDB.open('stockgame', 1);
    request.onsuccess = () => {
      const done = request.result.transaction('files', 'readwrite');
      done.objectStore('files').put(new TextEncoder().encode(value), 'scores.txt');
      done.oncomplete = () => {
        request.result.close();
        resolve();
      };
    };
  }), text);
}

module.exports = {
  FIREFOX, EVERY_ENGINE, NOT_WEBKIT, MENU, SAVED, REFUSED, NOT_SAVED, ENDED, RICH, PHONE,
  serve, launch, newTab, withBrowser, inEngines, engineOf, screen, occurrences, shows, answered,
  openGame, atTheMenu, type, input, sleep, record, setRecord, heldWhile, control, allowClipboard,
  fillClipboard, readingBox, unpackHosted, hostedFiles, nimbusFonts,
};
