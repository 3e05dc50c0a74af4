// The page as a player uses it, in Debian's Chromium, headless, driven by puppeteer-core.
//
//   node --test tests/web/browser_test.cjs
//
// with STOCKGAME_PAGE (the page's folder, build/web/page), STOCKGAME_NPM (the folder whose
// node_modules hold puppeteer-core, build/web/web/npm) and STOCKGAME_NATIVE (the game built for
// this machine, whose welcome the page's must equal) in the environment; CHROMIUM, if set, names
// the browser (/usr/bin/chromium otherwise). The page is served from 127.0.0.1, a secure context,
// and once from a name that is not, to see what a player on plain http gets. Figures (the first
// screen, the page's size, a day's cost) are printed, not tested.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');

const PAGE = path.resolve(process.env.STOCKGAME_PAGE);
const NATIVE = path.resolve(process.env.STOCKGAME_NATIVE);
const puppeteer = require(path.resolve(process.env.STOCKGAME_NPM, 'node_modules', 'puppeteer-core'));

const MENU = 'Would you like to &Buy, &Sell, &Loan, &High Score save,or &Pass?';
const SAVED = 'Congratulations! You will forever go down as the high-';
const REFUSED = "Your score minus the loan isn't the high score.";
const NOT_SAVED = 'The high score could not be saved; the old record stands.';
// Sells 100 shares short and pays the loan back: cash far above any record of a new game's.
const RICH = 'b 1 -100 l p 99999';

function serve(root) {
  const types = {
    '.html': 'text/html',
    '.js': 'text/javascript',
    '.css': 'text/css',
    '.wasm': 'application/wasm',
  };
  const server = http.createServer((request, response) => {
    const name = request.url === '/' ? 'index.html' : path.basename(request.url.split('?')[0]);
    fs.readFile(path.join(root, name), (error, data) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'text/plain'});
      response.end(data);
    });
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve(server));
  });
}

async function launch(extraArguments = []) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: fs.mkdtempSync(path.join(os.tmpdir(), 'stockgame-profile-')),
    defaultViewport: {width: 900, height: 1100},
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--disable-sync', '--no-first-run', '--disable-quic',
           ...extraArguments],
  });
}

// A new tab, whose page can tell the screen and what scrolled off it as text, a line a row, the
// blanks at the ends taken off.
async function newTab(browser) {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(() => {
    window.screenText = () => {
      const buffer = window.stockgame.term.buffer.active;
      const lines = [];
      for (let row = 0; row < buffer.length; row += 1) {
        lines.push(buffer.getLine(row).translateToString(true));
      }
      return lines.join('\n').replace(/\n+$/, '');
    };
  });
  return page;
}

// Runs `play` with a browser of its own, closed afterwards whatever happens.
async function withBrowser(extraArguments, play) {
  const browser = await launch(extraArguments);
  try {
    await play(browser);
  } finally {
    await browser.close();
  }
}

function screen(page) {
  return page.evaluate(() => window.screenText());
}

function occurrences(text, part) {
  return text.split(part).length - 1;
}

// Waits until the screen shows `part` at least `count` times.
async function shows(page, part, count = 1) {
  await page.waitForFunction((wanted, times) => window.screenText().split(wanted).length - 1 >= times,
                             {timeout: 10000, polling: 20}, part, count);
}

// Waits until the screen shows `count` answers to saves, accepted or refused.
async function answered(page, count) {
  await page.waitForFunction((saved, refused, times) => {
    const text = window.screenText();
    return text.split(saved).length + text.split(refused).length - 2 >= times;
  }, {timeout: 10000, polling: 20}, SAVED, REFUSED, count);
}

async function openGame(browser, url) {
  const page = await newTab(browser);
  await page.goto(url);
  await shows(page, 'Press <space> to continue.');
  return page;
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

let server;
let url;

test.before(async () => {
  server = await serve(PAGE);
  url = `http://127.0.0.1:${server.address().port}/`;
});

test.after(() => server.close());

test('the welcome is the Linux game\'s, the space alone ends its pause, and the keys kept show',
     async () => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'stockgame-native-'));
  // Through a pipe the native game does not pause: its welcome ends at the first marker.
  const native = childProcess.spawnSync(NATIVE, {cwd: folder, input: ''}).stdout.toString('latin1');
  const welcome = native.slice(0, native.indexOf('>>') + 2);

  await withBrowser([], async (browser) => {
    const page = await newTab(browser);
    const started = Date.now();
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
    console.log(`figure: first screen on a fresh profile: ${Date.now() - started} ms`);
    assert.equal(await page.evaluate(() => window.stockgame.written), welcome);

    await type(page, 'x');
    await sleep(300);
    assert.equal(await page.evaluate(() => window.stockgame.written), welcome);
    assert.match(await screen(page), /^Welcome to the stock broking game!/);

    await type(page, ' ');
    await shows(page, MENU);
    const lines = (await screen(page)).split('\n');
    assert.equal(lines[0], 'Today is January first, 2005');  // on a cleared screen
    assert.ok((await page.evaluate(() => window.stockgame.written))
                  .startsWith(welcome + '\x1b[H\x1b[2JToday is January first, 2005\n'));
    await shows(page, `${MENU}\n>>x`);  // the key kept at the pause, shown at the question

    await type(page, '\r');
    await shows(page, 'Invalid entry. Please try again');
    // A buy with a mistake taken back: 4, Backspace, 3.
    await type(page, 'b\r4\x7f3\r');
    await shows(page, 'Press the number of the stock you wish to purchase.\n>>3\nHow many? Max :');
    await type(page, '1\r');
    await shows(page, 'Congratulations');

    // Ctrl-D at a question ends the game, and the page says how to play again.
    await page.evaluate(() => window.stockgame.term.input('\x04'));  // as xterm.js sends Ctrl-D
    await shows(page, 'The game has ended. Reload the page to play again.');
    assert.equal(await page.evaluate(() => window.stockgame.ended), true);
  });
});

test('a pause uses almost no processor time', async () => {
  await withBrowser([], async (browser) => {
    const page = await atTheMenu(browser, url);
    await type(page, 'p\r');
    await shows(page, 'Press space bar to continue.');
    await sleep(200);
    const before = (await page.metrics()).TaskDuration;
    await sleep(3000);
    const busy = (await page.metrics()).TaskDuration - before;
    console.log(`figure: the page's processor time during a 3 s pause: ${(busy * 1000).toFixed(1)} ms`);
    assert.ok(busy <= 0.05 * 3, `${busy} s of 3 s`);

    // And a hundred days, each passed and its pause ended, for what a day costs in the page.
    // Each key goes in as the game waits for it, and the next when it waits again.
    const days = 100;
    const taskBefore = (await page.metrics()).TaskDuration;
    const start = Date.now();
    await page.evaluate(async (count) => {
      const press = (keys) => {
        const next = window.stockgame.waiting();
        window.stockgame.term.input(keys);
        return next;
      };
      for (let day = 0; day < count; day += 1) {
        await press(' ');
        await press('p\r');
      }
    }, days);
    const task = (await page.metrics()).TaskDuration - taskBefore;
    await shows(page, `Today is your ${days + 1}th day.`);
    console.log(`figure: ${days} days through the page: ${Date.now() - start} ms in all, ` +
                `${(task * 1000 / days).toFixed(2)} ms of the page's main thread a day`);
  });
});

test('a save is kept across a reload and seen in another tab', async () => {
  await withBrowser([], async (browser) => {
    const page = await atTheMenu(browser, url);
    await type(page, `${RICH} h Ann\r`);
    await shows(page, SAVED);
    assert.match(await record(page), /^\d+ Ann 1\n$/);

    await page.reload();
    await shows(page, 'Press <space> to continue.');
    assert.match(await screen(page), /acheived by Ann In 1 days\./);

    const other = await openGame(browser, url);
    assert.match(await screen(other), /acheived by Ann In 1 days\./);
  });
});

// Two tabs save at once, again and again: the lock makes them take turns, so the lower score
// never replaces the higher one, whichever tab comes first.
test('two tabs saving at once never leave the lower record', async () => {
  await withBrowser([], async (browser) => {
    const high = await atTheMenu(browser, url);
    const low = await atTheMenu(browser, url);
    await type(high, 'b 1 -10000 l p 99999\r');  // ten thousand shares sold short
    await type(low, 'l p 99999\r');
    await Promise.all([shows(high, 'That brings your total owed to 0'),
                       shows(low, 'That brings your total owed to 0')]);
    for (let round = 1; round <= 20; round += 1) {
      await setRecord(high, '-99999 Nobody 1\n');
      // Either tab may start first, by a few milliseconds. The keys go straight to each tab's
      // terminal, as typing does, so that the tab in the background is not held back.
      const first = round % 2 === 0 ? high : low;
      const second = first === high ? low : high;
      const save = (page) => page.evaluate((keys) => window.stockgame.term.input(keys),
                                           page === high ? 'h High\r' : 'h Low\r');
      await Promise.all([save(first), sleep(round % 5).then(() => save(second))]);
      await Promise.all([shows(high, SAVED, round), answered(low, round)]);
      const now = await record(high);
      assert.match(now, / High 1\n$/, `round ${round}: ${now}`);
    }
    const lowScreen = await screen(low);
    console.log(`figure: the lower save came first and was replaced, or came second and was ` +
                `refused: ${occurrences(lowScreen, SAVED)} and ${occurrences(lowScreen, REFUSED)} ` +
                'times in 20 rounds');
  });
});

test('on plain http from another host the game plays and a save says it could not be saved',
     async () => {
  const port = server.address().port;
  await withBrowser([`--host-resolver-rules=MAP stockgame.test 127.0.0.1`], async (browser) => {
    const page = await atTheMenu(browser, `http://stockgame.test:${port}/`);
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    await type(page, `${RICH} h Ann\r`);
    await shows(page, NOT_SAVED);
    await type(page, 'p\r');
    await shows(page, 'Press space bar to continue.');
  });
});

test('the page is small', () => {
  let size = 0;
  for (const name of fs.readdirSync(PAGE)) {
    size += zlib.gzipSync(fs.readFileSync(path.join(PAGE, name)), {level: 9}).length;
  }
  console.log(`figure: the page, gzipped: ${(size / 1024).toFixed(0)} KiB`);
  assert.ok(size <= 200 * 1024, `${size} bytes`);
});
