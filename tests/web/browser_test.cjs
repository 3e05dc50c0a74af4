// The page as a player uses it, in Debian's Chromium and Firefox ESR, headless, driven by
// puppeteer-core (Firefox over WebDriver BiDi), and in WebKitGTK over WebDriver (webkit.cjs).
//
//   node --test tests/web/browser_test.cjs
//
// with STOCKGAME_PAGE (the page's folder, build/web/page), STOCKGAME_NATIVE (the game built for
// this machine, whose welcome the page's must equal) and what browsers.cjs asks for in the
// environment. The page is served from 127.0.0.1, a secure context, and once from a name that is
// not, to see what a player on plain http gets. Figures (the first screen, the page's size, a
// day's cost, the longest task of a long paste) are printed, not tested.
'use strict';

const assert = require('node:assert/strict');
const childProcess = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const test = require('node:test');
const zlib = require('node:zlib');

const PAGE = path.resolve(process.env.STOCKGAME_PAGE);
const NATIVE = path.resolve(process.env.STOCKGAME_NATIVE);
const {
  MENU, SAVED, REFUSED, NOT_SAVED, ENDED, RICH, PHONE,
  EVERY_ENGINE, NOT_WEBKIT, serve, newTab, withBrowser, inEngines, engineOf, screen, occurrences, shows, answered, openGame,
  atTheMenu, type, input, sleep, record, setRecord, heldWhile, control, allowClipboard, readingBox,
  fillClipboard, nimbusFonts,
} = require('./browsers.cjs');

let server;
let url;

test.before(async () => {
  server = await serve(() => PAGE);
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
    assert.equal(await page.$eval('#notice', (notice) => notice.hidden), true);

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
    await input(page, '\x04');  // as xterm.js sends Ctrl-D
    await shows(page, ENDED);
    assert.equal(await page.evaluate(() => window.stockgame.ended), true);
    assert.equal(await page.$eval('#end', (end) => end.hidden), false);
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

inEngines(EVERY_ENGINE, 'a save is kept across a reload and seen in another tab', async (browser) => {
  const page = await atTheMenu(browser, url);
  await type(page, `${RICH} h Ann\r`);
  await shows(page, SAVED);
  assert.match(await record(page), /^\d+ Ann 1\n$/);

  page.on('dialog', (dialog) => dialog.accept());  // leaving a game under way asks first
  await page.reload();
  await shows(page, 'Press <space> to continue.');
  assert.match(await screen(page), /acheived by Ann In 1 days\./);

  const other = await openGame(browser, url);
  assert.match(await screen(other), /acheived by Ann In 1 days\./);
});

// Two tabs save at once, again and again: the lock makes them take turns, so the lower score
// never replaces the higher one, whichever tab comes first.
inEngines(EVERY_ENGINE, 'two tabs saving at once never leave the lower record', async (browser) => {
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
    const save = (page) => input(page, page === high ? 'h High\r' : 'h Low\r');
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

test('on plain http from another host the page says so at once, and the game plays',
     async () => {
  const port = server.address().port;
  await withBrowser([`--host-resolver-rules=MAP stockgame.test 127.0.0.1`], async (browser) => {
    const page = await openGame(browser, `http://stockgame.test:${port}/`);
    assert.equal(await page.evaluate(() => window.isSecureContext), false);
    assert.equal(await page.$eval('#notice', (notice) => notice.hidden), false);
    assert.match(await page.$eval('#notice', (notice) => notice.textContent),
                 /^High scores can't be saved here: /);
    await type(page, ' ');
    await shows(page, `${MENU}\n>>`);
    await type(page, `${RICH} h Ann\r`);
    await shows(page, NOT_SAVED);
    await type(page, 'p\r');
    await shows(page, 'Press space bar to continue.');
  });
});

// A paste far longer than a line: the line keeps what a terminal's line keeps, the game stays
// with the player, and ends as usual.
test('a paste of 1 MiB at the menu neither stops nor floods the page', async () => {
  await withBrowser([], async (browser) => {
    const page = await atTheMenu(browser, url);
    await page.evaluate(() => {
      window.longestTask = 0;
      new PerformanceObserver((list) => {
        for (const entry of list.getEntries()) {
          window.longestTask = Math.max(window.longestTask, entry.duration);
        }
      }).observe({type: 'longtask'});
    });
    const start = Date.now();
    await input(page, 'x'.repeat(1024 * 1024) + '\r');
    await page.evaluate(() => window.stockgame.waiting());
    const spent = Date.now() - start;
    await type(page, 'p\r');
    await shows(page, 'Press space bar to continue.');
    await type(page, ' ');
    await shows(page, 'Today is January 2nd, 2005');
    const longest = await page.evaluate(() => window.longestTask);
    console.log(`figure: a 1 MiB paste at the menu, handled in ${spent} ms, the longest task ` +
                (longest > 0 ? `${longest.toFixed(0)} ms` : 'under 50 ms'));
    // The line held 4095 of the keys, each an invalid entry.
    const written = await page.evaluate(() => window.stockgame.written);
    assert.ok(written.includes(`>> ${'x'.repeat(4095)}\nInvalid entry.`));
    assert.ok(!written.includes('x'.repeat(4096)));
    assert.equal(await page.evaluate(() => window.stockgame.ended), false);

    await input(page, '\x04');
    await shows(page, ENDED);
  });
});

// Keys typed while a long paste is still being handed on come after it, as a terminal takes them,
// and so does a paste made meanwhile: 1 MiB of x at the menu, then at once Ctrl-U and a paste of
// p and Enter. The line held 4095 x, Ctrl-U took them back, and the day passed: no x is left over
// for the pause, which would show them at the next question. At the pause, the screen reader's
// log has the day's end without the erases of x it never held.
test('keys and a paste that come during a long paste come after it, in order', async () => {
  await withBrowser([], async (browser) => {
    const page = await atTheMenu(browser, url);
    // A paste event with no clipboard (an audit's probe of the text box) is not cancelled.
    assert.equal(await page.evaluate(() => window.stockgame.term.textarea.dispatchEvent(
        new ClipboardEvent('paste', {cancelable: true}))), true);
    const spent = await page.evaluate(async () => {
      const paste = (text) => {
        const data = new DataTransfer();
        data.setData('text/plain', text);
        window.stockgame.term.textarea.dispatchEvent(new ClipboardEvent('paste', {
          clipboardData: data, bubbles: true, cancelable: true}));
      };
      const started = performance.now();
      paste('x'.repeat(1024 * 1024));
      await new Promise((resolve) => setTimeout(resolve));
      window.stockgame.term.input('\x15');
      paste('p\n');
      await window.stockgame.waiting();
      return performance.now() - started;
    });
    console.log(`figure: 1 MiB pasted, then Ctrl-U and a paste of p and Enter: ${spent.toFixed(0)} ms`);
    await shows(page, 'Press space bar to continue.');
    const spoken = await page.$$eval('#spoken p', (entries) => entries.map((entry) => entry.textContent));
    for (const entry of spoken) {
      assert.doesNotMatch(entry, /[\x00-\x08\x0b-\x1f]/, JSON.stringify(entry.slice(0, 80)));
    }
    assert.match(spoken.at(-1), /^p\nPress space bar to continue\.$/);
    await press(page, ' ');
    const text = await screen(page);
    const today = text.slice(text.lastIndexOf('Today is January 2nd, 2005'));
    assert.match(today, /\n>> ?$/);
    assert.doesNotMatch(today, /x{10}/);
  });
});

// A paste through the browser's own paste, as a player's Ctrl+V gives it (the clipboard filled by
// the clipboard's API in Chromium, by a copy from a text box in Firefox and WebKit): however long, the page
// has a turn every so often, and the game goes on after it. A timer that should fire every 5 ms
// tells the longest time the page's thread was held, for the paste into the terminal and, beside
// it, for the browser's own reading of the same paste (a text box whose paste is taken as text
// and goes no further), which no page can do without. A page that takes the paste whole holds it
// for a time that grows with the paste (0.64 s for 1 MiB, 2.1 s and more for 16 MiB); this one
// for the reading and a little more, whatever the size. The bound, twice the reading and 150 ms,
// is far from both on a busy machine; the 200 ms target is the page's benchmark's.
inEngines(EVERY_ENGINE, 'a paste of 16 MiB through the browser\'s paste never holds the page',
          async (browser) => {
  const page = await atTheMenu(browser, url);
  const chromium = (await engineOf(browser)) === 'chromium';
  if (chromium) {
    await allowClipboard(browser, url);
  }
  for (const mib of [1, 16]) {
    const size = mib * 1024 * 1024;
    await fillClipboard(page, chromium, size);
    // The browser's reading of the same paste, and nothing more.
    await readingBox(page);
    const boxHeld = await heldWhile(page, async () => {
      await control(page, 'KeyV', chromium ? {commands: ['paste']} : {});
      await page.waitForFunction((n) => window.pastedLength === n, {timeout: 60000}, size);
      await sleep(100);
    });
    await page.evaluate(() => {
      document.getElementById('box').remove();
      window.stockgame.term.focus();
      // Resolved once the game has read the whole paste and waits for more.
      window.pasteRead = window.stockgame.waiting();
    });

    const start = Date.now();
    const held = await heldWhile(page, async () => {
      await control(page, 'KeyV', chromium ? {commands: ['paste']} : {});
      await page.evaluate(() => window.pasteRead);
    });
    const spent = Date.now() - start;
    console.log(`figure: a ${mib} MiB paste through the browser's paste, handled in ${spent} ms, ` +
                `the page held at most ${held.toFixed(0)} ms (the browser's reading of it: ` +
                `${boxHeld.toFixed(0)} ms)`);
    assert.ok(held <= 2 * boxHeld + 150,
              `${mib} MiB: the page was held ${held} ms, the browser's reading ${boxHeld} ms`);
    // The line kept its 4095 bytes, each then an invalid entry; and the game goes on.
    await page.evaluate(() => {
      window.answered = window.stockgame.waiting();
    });
    await type(page, '\r');
    await page.evaluate(() => window.answered);
    assert.equal(await page.evaluate(() => window.stockgame.ended), false);
  }
  await type(page, 'p\r');
  await shows(page, 'Press space bar to continue.');
  const written = await page.evaluate(() => window.stockgame.written);
  assert.ok(written.includes(`>> ${'x'.repeat(4095)}\nInvalid entry.`));
  assert.ok(!written.includes('x'.repeat(4096)));
});

// A paste of many short lines, each answered with a screen's worth of text: some 50 MB for the
// terminal, more than it holds at once. The game waits while the terminal catches up.
test('a paste of 1 MiB of lines is answered to its end', async () => {
  await withBrowser([], async (browser) => {
    const page = await atTheMenu(browser, url);
    const warnings = [];
    page.on('console', (message) => warnings.push(message.text()));
    const lines = 512 * 1024;
    const start = Date.now();
    await input(page, 'x\r'.repeat(lines));
    await page.evaluate(() => window.stockgame.waiting());
    console.log(`figure: ${lines} lines pasted at the menu, answered in ${Date.now() - start} ms`);
    assert.deepEqual(warnings.filter((text) => text.includes('discarded')), []);
    await type(page, 'p\r');
    await shows(page, 'Press space bar to continue.');
    assert.equal(await page.evaluate(() => window.stockgame.ended), false);
  });
});

// However the game stops, the page says so and a new game can begin. Each fault is put in place
// by a script of the page's own, as the page's own code would meet it.
test('a failed write and an error in the page end the game with the end line', async () => {
  const ways = {
    // The game's own output alone.
    'a failed write': `
      const term = window.stockgame.term;
      const write = term.write.bind(term);
      term.write = (data, done) => {
        if (data instanceof Uint8Array) {
          throw new Error('the screen went away');
        }
        write(data, done);
      };`,
    // The game's clock alone: the terminal reads the clock too.
    'an error in the game\'s clock': `
      const now = Date.now;
      Date.now = () => {
        if (new Error().stack.includes('host_now')) {
          throw new Error('no clock');
        }
        return now();
      };`,
  };
  for (const [how, breakIt] of Object.entries(ways)) {
    await withBrowser([], async (browser) => {
      const page = await atTheMenu(browser, url);
      page.on('pageerror', () => {});
      await page.addScriptTag({content: breakIt});
      await type(page, 'p\r ');  // a day passes: output, and the clock for the prices
      await shows(page, ENDED).catch(() => assert.fail(`${how}: no end line`));
      assert.equal(await page.evaluate(() => window.stockgame.ended), true, how);
    });
  }
});

// The game's WebAssembly is fetched once, as the page's script runs, and each game is an instance
// of it.
test('the game\'s code: fetched once for every game, played from a server that calls it ' +
     'something else, and a failed fetch ends the game with the end line and is tried again',
async () => {
  const wasm = fs.readFileSync(path.join(PAGE, 'stockgame.wasm'));
  await withBrowser([], async (browser) => {
    const page = await newTab(browser);
    let answer = 'missing';
    const asked = [];
    await page.setRequestInterception(true);
    page.on('request', (request) => {
      if (!request.url().endsWith('.wasm')) {
        request.continue();
        return;
      }
      asked.push(answer);
      if (answer === 'missing') {
        request.respond({status: 404, contentType: 'text/plain', body: 'not here'});
      } else {
        request.respond({status: 200, contentType: answer, body: wasm});
      }
    });
    page.on('pageerror', () => {});
    await page.goto(url);
    await shows(page, ENDED);
    assert.equal(await page.evaluate(() => window.stockgame.ended), true);

    answer = 'application/wasm';
    await type(page, '\r');
    await shows(page, 'Press <space> to continue.');
    await input(page, ' \x04');
    await shows(page, ENDED);
    await type(page, '\r');
    await shows(page, 'Press <space> to continue.');
    assert.deepEqual(asked, ['missing', 'application/wasm']);

    // A server that does not call it application/wasm: compiled from its bytes, fetched again.
    answer = 'application/octet-stream';
    await page.reload();
    await shows(page, 'Press <space> to continue.');
    await type(page, ' ');
    await shows(page, `${MENU}\n>>`);
    assert.deepEqual(asked.slice(2), ['application/octet-stream', 'application/octet-stream']);
  });
});

test('copy, paste, Enter at a pause, a tab and Backspace, as in a terminal', async () => {
  await withBrowser([], async (browser) => {
    await allowClipboard(browser, url);
    const page = await atTheMenu(browser, url);

    // With text selected, Ctrl+C copies it and the game goes on.
    await page.evaluate(() => window.stockgame.term.select(0, 0, 12));
    await control(page, 'KeyC');
    await sleep(200);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Today is Jan');
    assert.equal(await page.evaluate(() => window.stockgame.ended), false);
    // Ctrl+V pastes what the clipboard holds, and sends no key of its own.
    await page.evaluate(() => window.stockgame.term.clearSelection());
    await page.evaluate(() => navigator.clipboard.writeText('p'));
    await control(page, 'KeyV', {commands: ['paste']});
    await type(page, '\r');
    await shows(page, `${MENU}\n>> p\nPress space bar to continue.`);

    // Enter at a pause is a line end for the next question, as on a terminal.
    await type(page, 'x\r ');
    await shows(page, `${MENU}\n>>x\nInvalid entry. Please try again`);
    assert.ok(!(await screen(page)).includes('^M'));

    // A Tab and a Backspace leave the cursor where it was: after the marker and the space kept
    // at the pause.
    await shows(page, `${MENU}\n>>`, 2);
    const cursorAt = (column) => page.waitForFunction(
        (x) => window.stockgame.term.buffer.active.cursorX === x, {timeout: 10000}, column);
    await cursorAt(3);
    await input(page, '\t');  // a pasted tab: the Tab key moves the focus instead
    await cursorAt(8);
    await type(page, '\x7f');
    await cursorAt(3);

    // Ctrl+C with nothing selected is the interrupt: the game ends.
    await control(page, 'KeyC');
    await shows(page, ENDED);
  });
});

// The brightest pixel of a screenshot (a PNG of 8-bit RGB or RGBA, as the browsers take them), as
// the mean of its red, green and blue.
function brightestPixel(png, region = {x: 0, y: 0, width: Infinity, height: Infinity}) {
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  for (let at = 8; at < png.length;) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const body = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      channels = body[9] === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  let previous = Buffer.alloc(stride);
  let most = 0;
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let x = 0; x < stride; x += 1) {
      const a = x >= channels ? row[x - channels] : 0;
      const b = previous[x];
      const c = x >= channels ? previous[x - channels] : 0;
      const paeth = () => {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      };
      row[x] = (row[x] + [0, a, b, (a + b) >> 1, paeth()][filter]) & 255;
    }
    const inRows = y >= region.y && y < region.y + region.height;
    for (let x = 0; x < stride && inRows; x += channels) {
      const column = x / channels;
      if (column >= region.x && column < region.x + region.width) {
        most = Math.max(most, (row[x] + row[x + 1] + row[x + 2]) / 3);
      }
    }
    previous = row;
  }
  return most;
}

// The terminal's scroll bar stands beside its last column at every width, and is drawn dark; no
// width scrolls the page sideways.
inEngines(EVERY_ENGINE, 'no column is ever under the scroll bar, and the bar is dark', async (browser) => {
  const page = await newTab(browser);
  for (const width of [320, 390, 600, 800, 1366, 1920]) {
    await page.setViewport({width, height: 700});
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
    const seen = await page.evaluate(() => {
      const term = window.stockgame.term;
      const screen = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      const viewport = term.element.querySelector('.xterm-viewport');
      const box = viewport.getBoundingClientRect();
      return {cols: term.cols, right: screen.right,
              bar: {left: box.left + viewport.clientLeft + viewport.clientWidth, top: box.top,
                    width: viewport.offsetWidth - viewport.clientWidth, height: box.height},
              page: document.documentElement.scrollWidth, window: window.innerWidth,
              // The page's other scroll bars: the how-to's beside the game, and the page's own.
              others: [document.querySelector('aside'), document.documentElement].map((scrolled) => {
                const whole = scrolled === document.documentElement ?
                  {left: 0, top: 0, width: innerWidth, height: innerHeight} : scrolled.getBoundingClientRect();
                const left = whole.left + scrolled.clientLeft + scrolled.clientWidth;
                return {left, top: whole.top, width: whole.left + whole.width - left,
                        height: Math.min(whole.height, innerHeight - whole.top)};
              })};
    });
    assert.ok(seen.right <= seen.bar.left + 0.5, `${width} px: ${JSON.stringify(seen)}`);
    assert.ok(seen.page <= seen.window, `${width} px: scrolls sideways`);
    const shot = Buffer.from(await page.screenshot({encoding: 'base64'}), 'base64');
    for (const bar of [seen.bar, ...seen.others]) {
      if (bar.width >= 4 && bar.height > 0) {
        // Inside the bar's edges, where no text's pixel can reach.
        const brightest = brightestPixel(shot, {x: Math.ceil(bar.left) + 1, y: Math.ceil(bar.top),
                                                width: Math.floor(bar.width) - 3,
                                                height: Math.floor(bar.height)});
        assert.ok(brightest < 160, `${width} px: a bar as bright as ${brightest}: ${JSON.stringify(bar)}`);
      }
    }
  }
});

// Tab and Shift+Tab move the focus out of the terminal and back into it, the focus shown where it
// is, at a question and at a pause alike; the game never sees them.
inEngines(EVERY_ENGINE, 'Tab and Shift+Tab move the focus out of the terminal and back', async (browser) => {
  const page = await atTheMenu(browser, url);
  const focus = () => page.evaluate(() => {
    const active = document.activeElement;
    return {inTerminal: active === window.stockgame.term.textarea, tag: active.tagName,
            visible: active.matches(':focus-visible'),
            ring: getComputedStyle(document.getElementById('terminal')).outlineStyle};
  });
  const shift = async (key) => {
    await page.keyboard.down('Shift');
    await page.keyboard.press(key);
    await page.keyboard.up('Shift');
  };
  assert.equal((await focus()).inTerminal, true);
  assert.equal((await focus()).ring, 'solid');
  for (const where of ['a question', 'a pause']) {
    await page.keyboard.press('Tab');
    const away = await focus();
    assert.ok(!away.inTerminal && away.tag !== 'BODY' && away.visible, `${where}: ${JSON.stringify(away)}`);
    assert.equal(away.ring, 'none', where);
    await shift('Tab');
    const back = await focus();
    assert.ok(back.inTerminal && back.ring === 'solid', `${where}: ${JSON.stringify(back)}`);
    if (where === 'a question') {
      await type(page, 'p\r');
      await shows(page, 'Press space bar to continue.');
    }
  }
  await type(page, ' ');
  await shows(page, 'Today is January 2nd, 2005');
  await shows(page, `${MENU}\n>>`);
  await sleep(200);
  // Only the space that ended the pause was kept: the cursor stands after it.
  assert.match(await screen(page), /\n>> ?$/, 'nothing kept at the pause');
  assert.equal(await page.evaluate(() => window.stockgame.term.buffer.active.cursorX), 3);
  await type(page, 'x\r');
  await shows(page, `${MENU}\n>> x\nInvalid entry.`);
  assert.ok(!(await screen(page)).includes('^['));
});

// Keys as Safari sends them, each dispatched to the terminal's text box as the browser would: a
// printable key with a keydown and nothing after it (Shift, with some layouts and input methods),
// or whose input event comes only after the key is let go, reaches the game once; a key as other
// browsers send it, with its keypress, once too; and Ctrl+C from an iPad's hardware keyboard,
// which comes with the key code of Enter, is the interrupt.
inEngines(EVERY_ENGINE, 'keys as Safari sends them reach the game once, and Ctrl+C is no Enter',
          async (browser) => {
  const page = await atTheMenu(browser, url);
  const send = (events) => page.evaluate(async (all) => {
    const box = window.stockgame.term.textarea;
    for (const [type, init, keyCode] of all) {
      const event = type === 'input' ?
          new InputEvent('input', {bubbles: true, composed: true, ...init}) :
          new KeyboardEvent(type, {bubbles: true, cancelable: true, composed: true, ...init});
      if (keyCode !== undefined) {
        // Not every engine takes the legacy codes from the event's init.
        for (const name of ['keyCode', 'which', 'charCode']) {
          Object.defineProperty(event, name, {get: () => (name === 'charCode') === (type === 'keypress') ? keyCode : 0});
        }
      }
      box.dispatchEvent(event);
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  }, events);
  const shift = {key: 'Shift', code: 'ShiftLeft', shiftKey: true};
  await send([
    // A capital with no keypress and no input event.
    ['keydown', shift, 16], ['keydown', {key: 'A', code: 'KeyA', shiftKey: true}, 65],
    ['keyup', {key: 'A', code: 'KeyA', shiftKey: true}, 65], ['keyup', {key: 'Shift', code: 'ShiftLeft'}, 16],
    // A sign while an input method is on (key code 229), with no input event.
    ['keydown', shift, 16], ['keydown', {key: '#', code: 'Digit3', shiftKey: true}, 229],
    ['keyup', {key: '#', code: 'Digit3', shiftKey: true}, 51], ['keyup', {key: 'Shift', code: 'ShiftLeft'}, 16],
    // Its input event only after the key is let go.
    ['keydown', {key: 'x', code: 'KeyX'}, 229], ['keyup', {key: 'x', code: 'KeyX'}, 88],
    ['input', {data: 'x', inputType: 'insertText'}],
    // A capital as other browsers send it: its keypress comes before the key is let go.
    ['keydown', shift, 16], ['keydown', {key: 'Y', code: 'KeyY', shiftKey: true}, 89],
    ['keypress', {key: 'Y', code: 'KeyY', shiftKey: true}, 89],
    ['keyup', {key: 'Y', code: 'KeyY', shiftKey: true}, 89], ['keyup', {key: 'Shift', code: 'ShiftLeft'}, 16],
  ]);
  await type(page, '\r');
  await shows(page, `${MENU}\n>> A#xY\nInvalid entry. Please try again`);

  await type(page, 'z');
  await shows(page, '>>z');
  await send([['keydown', {key: 'Control', code: 'ControlLeft', ctrlKey: true}, 17],
              ['keydown', {key: 'c', code: 'KeyC', ctrlKey: true}, 13],
              ['keyup', {key: 'c', code: 'KeyC', ctrlKey: true}, 13],
              ['keyup', {key: 'Control', code: 'ControlLeft'}, 17]]);
  await shows(page, ENDED);
  const text = await screen(page);
  assert.ok(!text.slice(text.lastIndexOf('>>z')).includes('Invalid entry'), text.slice(-600));
});

test('leaving the page asks first only while a game is under way', async () => {
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, url);
    let asked = 0;
    page.on('dialog', (dialog) => {
      asked += 1;
      dialog.accept();
    });
    await type(page, 'x');  // the page has had a key, as a browser asks before it may ask
    await page.reload();
    await shows(page, 'Press <space> to continue.');
    assert.equal(asked, 0, 'at the welcome');

    await type(page, ' ');
    await shows(page, MENU);
    await page.reload();
    await shows(page, 'Press <space> to continue.');
    assert.equal(asked, 1, 'during a day');

    await type(page, ' ');
    await shows(page, MENU);
    await input(page, '\x04');
    await shows(page, ENDED);
    await page.reload();
    await shows(page, 'Press <space> to continue.');
    assert.equal(asked, 1, 'after the end');
  });
});

inEngines(EVERY_ENGINE, 'a new game begins from the end, by Enter or the button', async (browser) => {
  const page = await atTheMenu(browser, url);
  await type(page, `${RICH} h Ann\r`);
  await shows(page, SAVED);
  for (const how of ['Enter', 'the button']) {
    await input(page, '\x04');
    await shows(page, ENDED);
    if (how === 'Enter') {
      await type(page, '\r');
    } else {
      await page.click('#new-game');
    }
    await shows(page, 'Press <space> to continue.');
    assert.match(await screen(page), /^Welcome to the stock broking game!/, how);
    assert.match(await screen(page), /acheived by Ann In 1 days\./, how);
    assert.equal(await page.evaluate(() => window.stockgame.ended), false, how);
    assert.equal(await page.$eval('#end', (end) => end.hidden), true, how);
    await type(page, ' ');
    await shows(page, `${MENU}\n>>`);
    await type(page, 'p\r');
    await shows(page, 'Press space bar to continue.');
  }
});

test('on a phone: text of 12 px or more, no sideways scroll, and keys on the screen', async () => {
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, url, PHONE);
    const layout = await page.evaluate(() => ({
      font: window.stockgame.term.options.fontSize,
      width: document.documentElement.scrollWidth,
      keys: [...document.querySelectorAll('#keys button')].map((key) => {
        const box = key.getBoundingClientRect();
        return {keys: key.dataset.keys ?? key.id, width: box.width, height: box.height};
      }),
    }));
    assert.ok(layout.font >= 12, `${layout.font} px`);
    assert.ok(layout.width <= 390, `${layout.width} px wide`);
    assert.deepEqual(layout.keys.map((key) => key.keys).sort(),
                     [' ', '\r', '\x7f', '-', ...'0123456789', ...'bhlpst', 'keyboard-key'].sort());
    for (const key of layout.keys) {
      assert.ok(key.width >= 44 && key.height >= 44, JSON.stringify(key));
    }

    // A day played with the keys alone: a share of stock 1 bought, and the day passed.
    const tap = async (keys) => {
      const key = await page.evaluateHandle((wanted) => [...document.querySelectorAll('#keys button')]
          .find((button) => button.dataset.keys === wanted), keys);
      await key.tap();
    };
    await tap(' ');
    await shows(page, `${MENU}\n>>`);
    for (const keys of ['b', '\r', '1', '\r', '1', '\r']) {
      await tap(keys);
    }
    await shows(page, 'Congratulations');
    await tap('p');
    await tap('\r');
    await shows(page, 'Press space bar to continue.');
    await tap(' ');
    await shows(page, 'Today is January 2nd, 2005');
    assert.match(await screen(page), /1\.Microsoft: {2}1\n/);
  });
});

// A name needs letters that the key bar has not: a key of its own brings up the phone's keyboard
// (the terminal takes the focus) and takes it down again; while the keyboard covers the lower
// part of the window (as the window grows shorter) the terminal and the keys stay in view; and
// once the name is taken the keyboard goes down by itself.
test('on a phone, a key brings up the phone\'s keyboard for a name, and takes it down',
     async () => {
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, url, PHONE);
    assert.match(await page.$eval('meta[name="viewport"]', (meta) => meta.content),
                 /interactive-widget=resizes-content/);
    const state = () => page.evaluate(() => {
      const key = document.getElementById('keyboard-key');
      const box = (element) => {
        const {top, bottom, left, right} = element.getBoundingClientRect();
        return {top, bottom, left, right};
      };
      return {focused: document.activeElement === window.stockgame.term.textarea,
              pressed: key.getAttribute('aria-pressed'), key: box(key),
              terminal: box(document.getElementById('terminal')),
              keys: box(document.getElementById('keys')),
              account: box(document.getElementById('account')), height: innerHeight};
    });
    const before = await state();
    assert.equal(before.focused, false, 'no keyboard comes up at load');
    assert.equal(before.pressed, 'false');
    assert.ok(before.key.bottom - before.key.top >= 44 && before.key.right - before.key.left >= 44);
    const tap = async (keys) => (await page.evaluateHandle((wanted) => [...document
        .querySelectorAll('#keys button')].find((button) => button.dataset.keys === wanted), keys))
        .tap();
    await tap(' ');
    await shows(page, `${MENU}\n>>`);

    await (await page.$('#keyboard-key')).tap();
    const up = await state();
    assert.equal(up.focused, true);
    assert.equal(up.pressed, 'true');
    // The keyboard up: the window shorter by its height.
    await page.setViewport({...PHONE, height: 420});
    await sleep(300);
    const covered = await state();
    for (const part of ['account', 'terminal', 'keys']) {
      assert.ok(covered[part].top >= 0 && covered[part].bottom <= covered.height + 0.5 &&
                covered[part].bottom > covered[part].top, `${part}: ${JSON.stringify(covered)}`);
    }
    await page.keyboard.type(`${RICH} h Ann\r`);
    await shows(page, SAVED);
    assert.match(await record(page), /^\d+ Ann 1\n$/);
    const saved = await state();
    assert.equal(saved.focused, false, 'the name taken, the keyboard goes down');
    assert.equal(saved.pressed, 'false');

    await (await page.$('#keyboard-key')).tap();
    assert.equal((await state()).pressed, 'true');
    await (await page.$('#keyboard-key')).tap();
    const down = await state();
    assert.equal(down.focused, false);
    assert.equal(down.pressed, 'false');
    await tap('p');
    await tap('\r');
    await shows(page, 'Press space bar to continue.');
  });
});

// A phone's first minutes: the how-to a tap from the first screen, over the game and closed
// again; a game under way ended and another started from it, after asking (and not when the
// player keeps playing); at the welcome nothing is lost, so nothing is asked.
test('on a phone the how-to is a tap away, and a new game can start at any time', async () => {
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, url, PHONE);
    const seen = (selector) => page.$eval(selector, (element) => {
      const {left, top, right, bottom} = element.getBoundingClientRect();
      const found = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
      return top >= 0 && bottom <= innerHeight && left >= 0 && right <= innerWidth && bottom > top &&
             !!found && (element === found || element.contains(found));
    });
    assert.equal(await seen('#help-title'), false, 'the how-to is below the game at first');
    // Laid out once the welcome is drawn: scrolled to, it shows.
    await page.waitForFunction(() => document.querySelector('aside p').checkVisibility(), {timeout: 5000});
    await page.$eval('aside p', (text) => text.scrollIntoView());
    assert.equal(await seen('aside p'), true, 'the how-to shows under the game');
    await page.evaluate(() => window.scrollTo(0, 0));
    await page.tap('#help-button');
    assert.equal(await seen('#help-title'), true, 'one tap shows the how-to');
    assert.equal(await seen('#new-game-any'), true);
    await page.tap('#help-close');
    assert.equal(await seen('#help-title'), false);
    assert.equal(await seen('#terminal'), true);
    assert.equal(await page.evaluate(() => document.activeElement === window.stockgame.term.textarea),
                 false, 'no keyboard comes up as the how-to closes');

    // At the welcome a new game starts at once.
    const dialogOpen = () => page.$eval('#new-game-dialog', (dialog) => dialog.open);
    await page.tap('#help-button');
    await page.tap('#new-game-any');
    assert.equal(await dialogOpen(), false);
    await shows(page, 'Press <space> to continue.');
    assert.equal(await seen('#terminal'), true);

    const tapKey = async (keys) => (await page.evaluateHandle((wanted) => [...document
        .querySelectorAll('#keys button')].find((button) => button.dataset.keys === wanted), keys))
        .tap();
    await tapKey(' ');
    await shows(page, `${MENU}\n>>`);
    await press(page, 'p\r');
    await press(page, ' ');
    await shows(page, 'Today is January 2nd, 2005');
    await page.tap('#help-button');
    await page.tap('#new-game-any');
    assert.equal(await dialogOpen(), true, 'asked before the game is thrown away');
    await page.tap('#new-game-dialog button[value="keep"]');
    assert.equal(await dialogOpen(), false);
    await press(page, 'b 1 1\r');
    assert.match(await screen(page), /Today is January 2nd, 2005[^]*You have \$\d+ left/);

    await page.tap('#new-game-any');
    await page.tap('#new-game-end');
    await shows(page, 'Press <space> to continue.');
    assert.equal(await seen('#terminal'), true, 'the how-to closed for the new game');
    assert.equal(await page.evaluate(() => document.getElementById('a-date-item').hidden), true,
                 'a new account line');
    await tapKey(' ');
    await shows(page, 'Today is January first, 2005');
    assert.doesNotMatch(await screen(page), /January 2nd/);
    // The game thrown away takes no keys and tells the page nothing more.
    await press(page, 'p\r');
    await press(page, ' ');
    assert.equal(await page.$eval('#a-day', (day) => day.textContent), 'day 2');

  });
});

inEngines(EVERY_ENGINE, 'on a laptop a whole day shows, and the text grows with the window', async (browser) => {
  const page = await openGame(browser, url, {width: 1366, height: 657});
  const size = () => page.evaluate(() => {
    const box = document.querySelector('#terminal .xterm-screen').getBoundingClientRect();
    return {font: window.stockgame.term.options.fontSize, rows: window.stockgame.term.rows,
            cols: window.stockgame.term.cols, bottom: box.bottom, height: window.innerHeight};
  });
  const laptop = await size();
  assert.ok(laptop.font >= 12, `${laptop.font} px`);
  assert.ok(laptop.rows >= 42, `${laptop.rows} rows`);
  assert.equal(laptop.cols, 80);
  assert.ok(laptop.bottom <= laptop.height, JSON.stringify(laptop));

  await page.setViewport({width: 1920, height: 1080});
  await page.waitForFunction((font) => window.stockgame.term.options.fontSize > font, {},
                             laptop.font);
  const desktop = await size();
  assert.ok(desktop.rows >= 42 && desktop.bottom <= desktop.height, JSON.stringify(desktop));
  console.log(`figure: the font at 1366x657 and 1920x1080: ${laptop.font} and ${desktop.font} px`);
});

// Every row at least as tall as its font's line box (a block of text in that font, as the page lays
// any text out), at every size: a row less tall cuts the tops off its glyphs, and a 7 reads as /.
// And every character where its column is, none drawn apart. The browsers play on a machine
// whose only courier is Nimbus Mono PS (Debian's fonts-urw-base35, as on many a desktop), which
// has a line gap that WebKit's canvas leaves out of its metrics: a page that trusted them would
// fail here.
inEngines(EVERY_ENGINE, 'every glyph is whole and in its cell, at every size', async (browser) => {
  const webKit = (await engineOf(browser)) === 'webkit';
  const page = await newTab(browser);
  for (const size of [{width: 320, height: 568}, {width: 390, height: 844, deviceScaleFactor: 3},
                      {width: 447, height: 806}, {width: 683, height: 328},
                      {width: 1366, height: 657}, {width: 1366, height: 768},
                      {width: 1920, height: 1080}]) {
    await page.setViewport(size);
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
    await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => setTimeout(drawn))));
    const seen = await page.evaluate(() => {
      const term = window.stockgame.term;
      const font = `${term.options.fontSize}px ${term.options.fontFamily}`;
      const line = document.createElement('div');
      line.style.cssText = `position: absolute; white-space: pre; line-height: normal; font: ${font}`;
      line.textContent = 'W7';
      document.body.append(line);
      const lineBox = line.getBoundingClientRect().height;
      line.remove();
      const canvas = document.createElement('canvas').getContext('2d');
      canvas.font = font;
      const metrics = canvas.measureText('W');
      const screen = term.element.querySelector('.xterm-screen').getBoundingClientRect();
      const cell = screen.width / term.cols;
      const rows = [...term.element.querySelectorAll('.xterm-rows > div')];
      let apart = {by: 0};
      // Each character a cell from the one before it (xterm.js's rounding may move a whole row a
      // little, which nobody sees).
      rows.forEach((row, y) => {
        let column = 0;
        let before = null;
        const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
        for (let node = walker.nextNode(); node; node = walker.nextNode()) {
          for (let at = 0; at < node.length; at += 1, column += 1) {
            const range = document.createRange();
            range.setStart(node, at);
            range.setEnd(node, at + 1);
            const left = range.getBoundingClientRect().left;
            const by = before === null ? 0 : Math.abs(left - before - cell);
            if (by > apart.by) {
              apart = {by, row: y, column, character: node.data[at]};
            }
            before = left;
          }
        }
      });
      return {window: `${innerWidth}x${innerHeight}`, font: term.options.fontSize, cols: term.cols,
              lineBox, canvas: metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent,
              shortest: Math.min(...rows.map((row) => row.getBoundingClientRect().height)),
              apart};
    });
    const where = JSON.stringify(seen);
    assert.ok(!webKit || seen.canvas < seen.lineBox, `no line gap to leave out: ${where}`);
    assert.ok(seen.shortest >= seen.lineBox - 0.01, `a row shorter than its line box: ${where}`);
    assert.ok(seen.apart.by < 0.5, `a glyph drawn apart from its cell: ${where}`);
    if (size.width >= 1366) {
      assert.equal(seen.cols, 80, where);
    }
  }
}, nimbusFonts());

// Nothing on the page moves once drawn as it loads (Chromium's layout shifts, which it reports
// to the page): from 900 px up the account line and the chart are placed beside the game before
// they are first drawn, not moved there after.
test('nothing on the page moves as it loads, at a desktop\'s size and a phone\'s', async () => {
  await withBrowser([], async (browser) => {
    for (const viewport of [{width: 1350, height: 940}, {width: 1366, height: 657}, PHONE]) {
      const page = await openGame(browser, url, viewport);
      const shifts = await page.evaluate(() => new Promise((told) => {
        new PerformanceObserver((list) => told(list.getEntries().map((shift) => ({
          value: shift.value, moved: shift.sources.map((source) => source.node?.id || source.node?.nodeName),
        })))).observe({type: 'layout-shift', buffered: true});
        setTimeout(() => told([]), 500);
      }));
      assert.deepEqual(shifts, [], `${viewport.width}x${viewport.height}`);
      await page.close();
    }
  });
});

// The sizes a player's window may have, and where the chart is in view without a tap.
const SIZES = [
  {name: 'a small phone', width: 320, height: 568, touch: true},
  {name: 'a phone', width: 390, height: 844, touch: true},
  {name: 'a laptop', width: 1366, height: 657, chart: true},
  {name: 'a desktop', width: 1920, height: 1080, chart: true},
  {name: 'a laptop at 200 % zoom', width: 683, height: 328},
  {name: 'a desktop at 200 % zoom', width: 960, height: 540, chart: true},
];
const sizeViewport = (size) => ({width: size.width, height: size.height, isMobile: !!size.touch,
                                 hasTouch: !!size.touch});

// A terminal made at one size and fitted to another lays out its rows twice as the page loads,
// the longest work of a phone's first second.
async function madeAsFitted(browser) {
  for (const size of SIZES) {
    const page = await newTab(browser);
    await page.evaluateOnNewDocument(() => {
      let made;
      Object.defineProperty(window, 'Terminal', {
        configurable: true,
        get: () => made,
        set: (Terminal) => {
          made = class extends Terminal {
            constructor(options) {
              super(options);
              window.madeAt = [options.fontSize, options.lineHeight ?? 1, options.cols, options.rows];
            }
          };
        },
      });
    });
    await page.setViewport(sizeViewport(size));
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
    const sizes = await page.evaluate(() => {
      const term = window.stockgame.term;
      return {made: window.madeAt,
              fitted: [term.options.fontSize, term.options.lineHeight, term.cols, term.rows]};
    });
    assert.deepEqual(sizes.made, sizes.fitted, `${size.name}: font, line height, columns, rows`);
    await page.close();
  }
}
inEngines(NOT_WEBKIT, 'the terminal is made at the font, line height, columns and rows it is fitted ' +
          'to, at every size', madeAsFitted);
// Where the only courier is one whose line box is taller than the canvas measures its glyphs, the
// line height is more than 1.
inEngines(NOT_WEBKIT, 'the terminal is made at the line height it is fitted to with a courier ' +
          'whose line box is taller than its glyphs', madeAsFitted, nimbusFonts());

test('a screen reader finds the welcome and the question', async () => {
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, url);
    const names = async () => {
      const found = [];
      const walk = (node) => {
        if (node.name) {
          found.push(node.name);
        }
        for (const child of node.children || []) {
          walk(child);
        }
      };
      walk(await page.accessibility.snapshot({interestingOnly: false}));
      return found.join('\n');
    };
    // What is read follows the screen a moment later.
    const heard = async (text) => {
      for (let tries = 0; tries < 50 && !(await names()).includes(text); tries += 1) {
        await sleep(100);
      }
      assert.ok((await names()).includes(text), text);
    };
    await heard('Welcome to the stock broking game!');
    await type(page, ' ');
    await shows(page, MENU);
    await heard(MENU);
    // The account line is a region a screen reader finds, and no live region that speaks up at
    // every change.
    await heard('Your account');
    await heard('Jan 1, 2005');
    assert.equal(await page.$eval('#account', (account) => account.closest('[aria-live], [role="log"], ' +
                                                                     '[role="status"], [role="alert"]')), null);
    // The terminal's own screen-reader mode, behind a switch that is remembered.
    assert.equal(await page.evaluate(() => window.stockgame.term.options.screenReaderMode), false);
    await page.click('#reader');
    page.on('dialog', (dialog) => dialog.accept());
    await page.reload();
    await shows(page, 'Press <space> to continue.');
    assert.equal(await page.$eval('#reader', (box) => box.checked), true);
    assert.equal(await page.evaluate(() => window.stockgame.term.options.screenReaderMode), true);
    await heard('Welcome to the stock broking game!');
  });
});

// The game's own lines for the last day on the screen: the date, the account, the holdings and
// the prices of its report, and what its menu has said since.
const NOTICE = '!!!!!!You have a new High score! save it!!!!!';
const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August',
                'September', 'October', 'November', 'December'];

function lastDay(text) {
  const all = text.split('\n');
  const dated = /^Today is (\w+) (\w+), (\d+)$/;
  const lines = all.slice(all.findLastIndex((line) => dated.test(line)));
  const [, month, ordinal, year] = lines[0].match(dated);
  const day = Number(lines[1].match(/^Today is your (\w+?)(?:th|nd|rd)? day\.$/)[1].replace('first', '1'));
  let at = 2;
  const cash = Number(lines[at++].match(/^You have \$(-?\d+)$/)[1]);
  const paid = lines[at].match(/^You are being paid \$(\d+) a month\.$/);
  const pay = paid ? Number(paid[1]) : 0;
  at += paid ? 1 : 0;
  const owed = Number(lines[at++].match(/^You Owe \$(-?\d+) for you loan\.$/)[1]);
  at += 1;  // You have the following stock:
  const held = lines.slice(at, at + 12).map((line) => Number(line.match(/: +(-?\d+)$/)[1]));
  at += 14;  // the empty line, and the prices' heading
  const prices = lines.slice(at, at + 12).map((line) => Number(line.match(/\$(\d+) /)[1]));
  const rest = lines.slice(at + 12).join('\n');
  // As the menu opens, the crash has paid off the stocks that bottomed out.
  const payout = rest.match(/^You recieved a total of \$(-?\d+) for your stocks\.$/m);
  return {
    month: MONTHS.indexOf(month) + 1, monthDay: ordinal === 'first' ? 1 : parseInt(ordinal, 10),
    year: Number(year), day, pay, owed, prices,
    cash: cash + (payout ? Number(payout[1]) : 0),
    held: held.map((n, slot) => (prices[slot] === 0 ? 0 : n)),
    crashed: payout !== null, rest,
  };
}

// What the account line says, a figure an entry.
function accountLine(page) {
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      date: text('a-date'), day: text('a-day'), cash: text('a-cash'), owed: text('a-owed'),
      worth: text('a-worth'), record: text('a-record'),
      pay: document.getElementById('a-salary-item').hidden ? null : text('a-salary'),
      beaten: !document.getElementById('a-beaten').hidden,
    };
  });
}

const SHORT_MONTHS = MONTHS.map((month) => month.slice(0, 3));

function expectedLine(day, cash, owed, record) {
  const worth = cash - owed + day.held.reduce((sum, n, slot) => sum + n * day.prices[slot], 0);
  return {
    date: `${SHORT_MONTHS[day.month - 1]} ${day.monthDay}, ${day.year}`, day: `day ${day.day}`,
    cash: `$${cash}`, owed: `$${owed}`, worth: `$${worth}`, record,
    pay: day.pay > 0 ? `$${day.pay} a month` : null, beaten: day.rest.includes(NOTICE),
  };
}

// The chart's table: its last column, a cell a row.
function lastColumn(page) {
  return page.$$eval('#chart-table tr', (rows) => rows.map((row) => row.lastElementChild.textContent));
}

// Each key goes in as the game waits for it; resolves when it waits again and the terminal has
// taken in all it wrote (xterm.js parses what it is given in a turn of its own).
function press(page, keys) {
  return page.evaluate(async (data) => {
    const term = window.stockgame.term;
    const next = window.stockgame.waiting();
    term.input(data);
    await next;
    await new Promise((parsed) => term.write('', parsed));
  }, keys);
}

// From the welcome to the menu of day `days`, passing each day before it, the clock standing
// still.
async function playDaysStill(page, days) {
  await page.evaluate(() => {
    window.stockgame.clock = () => 123456;
  });
  await press(page, ' ');
  for (let day = 1; day < days; day += 1) {
    await press(page, 'p\r');
    await press(page, ' ');
  }
}

// With the clock standing still every day draws the same changes: Microsoft, Nintendo, Ford and
// Jeep fall from the first day and bottom out by the third, Sony and Intel rise. Sony sold short
// lifts the cash past the hiring mark, a loan taken out below zero stays there, two shares of
// Microsoft bought on the second day are paid off at $1 on the third, and the salary comes on the
// first of February, day 30.
const THIRTY_DAYS = {
  1: ['b 2 -20\r', 'l t -2000\r', 'h Ann\r'],
  2: ['b 1 2\r'],
  5: ['s 2 -1\r'],
  12: ['b 7 1\r'],
  20: ['l p 0\r'],
  25: ['h\r'],
};

inEngines(EVERY_ENGINE, 'the account line and the chart show the game\'s own figures, day by day',
              async (browser) => {
  const page = await openGame(browser, url, {width: 1366, height: 657});
  assert.equal(await page.$eval('#a-record', (dd) => dd.textContent), '$0 by nobody in 0 days');
  await page.evaluate(() => {
    window.stockgame.clock = () => 123456;
  });
  await page.click('#chart-view');
  let recordShown = '$0 by nobody in 0 days';
  const seen = {crashes: 0, payouts: 0, paydays: 0, belowZero: 0, refused: 0, notices: 0};
  let yesterday = null;
  await press(page, ' ');
  for (let number = 1; number <= 30; number += 1) {
    const day = lastDay(await screen(page));
    assert.equal(day.day, number);
    const line = expectedLine(day, day.cash, day.owed, recordShown);
    assert.deepEqual(await accountLine(page), line, `day ${number}`);
    seen.crashes += day.crashed ? 1 : 0;
    seen.payouts += /bottomed out\. You get [1-9]/.test(day.rest) ? 1 : 0;
    seen.belowZero += day.owed < 0 ? 1 : 0;
    seen.notices += line.beaten ? 1 : 0;
    let beaten = line.beaten;  // the notice stands until a save stores the record
    if (yesterday && day.month !== yesterday.month && day.pay > 0) {
      seen.paydays += 1;
      assert.equal(day.cash, yesterday.cashAtEnd + day.pay, `day ${number}: the salary`);
    }
    // The chart has every day so far, a crash mark for each crash, and its table today's figures.
    await page.waitForFunction((n) => document.getElementById('chart-svg').getAttribute('aria-label')
        .includes(` over ${n} day${n === 1 ? '' : 's'},`), {timeout: 10000}, number);
    const marks = await page.$eval('#chart-svg .crash', (path) => path.getAttribute('d'));
    assert.equal(marks.split('M').length - 1, seen.crashes);
    const scorePath = await page.$eval('#chart-svg .series', (path) => path.getAttribute('d'));
    assert.equal(scorePath.split(/[ML]/).length - 1, number);
    assert.deepEqual(await lastColumn(page), [
      `Day ${number}, ${line.date}`, line.cash, line.owed, `$${day.cash - day.owed}`, line.worth,
      ...day.prices.map((price, slot) => `$${price}` + (day.held[slot] ? `, ${day.held[slot]} held` : '') +
                                         (price === 0 ? ', bottomed out' : '')),
      day.crashed ? 'crashed' : '']);

    let cash = day.cash;
    let owed = day.owed;
    for (const keys of THIRTY_DAYS[number] || []) {
      await press(page, keys);
      const said = (await screen(page)).split(MENU).slice(-2)[0];
      if (said.includes('That brings your total owed to ')) {
        owed = Number(said.match(/That brings your total owed to (-?\d+)/)[1]);
      }
      if (said.includes(' left')) {
        cash = Number(said.match(/You have \$(-?\d+) left/)[1]);
      }
      if (said.includes(SAVED)) {
        const stored = await record(page);
        assert.equal(stored, `${cash} Ann ${number}\n`);
        recordShown = `$${cash} by Ann in ${number} days`;
        beaten = false;
      }
      seen.refused += said.includes(REFUSED) ? 1 : 0;
      const now = await accountLine(page);
      assert.equal(now.owed, `$${owed}`, `day ${number}, after ${keys}`);
      if (!keys.startsWith('l')) {
        assert.equal(now.cash, `$${cash}`, `day ${number}, after ${keys}`);  // a loan says no cash
      }
      assert.equal(now.record, recordShown, `day ${number}, after ${keys}`);
      assert.equal(now.beaten, beaten, `day ${number}, after ${keys}: the notice`);
      cash = Number(now.cash.slice(1));
    }
    yesterday = {...day, cashAtEnd: cash};
    await press(page, 'p\r');
    await press(page, ' ');
  }
  assert.ok(seen.crashes > 20 && seen.payouts === 1 && seen.paydays === 1 && seen.belowZero >= 19 &&
            seen.refused === 1 && seen.notices >= 1, JSON.stringify(seen));
});

// Past the days the chart has room for (a point to a pixel: about 250 on a phone), it thins the
// days it draws but always ends at today, its last point at the frame's right edge; each crash
// that left a stock at $0 has its dot; and a new game starts a new chart, whose one day is a dot
// in each panel. The clock stands still, so stocks bottom out from the third day on.
test('the chart ends at today past its room, dots the bottomed out, and starts again', async () => {
  await withBrowser([], async (browser) => {
    const page = await openGame(browser, url, {width: 390, height: 700});
    await page.click('#chart-button');
    await page.evaluate(async () => {
      window.stockgame.clock = () => 123456;
      const press = (keys) => {
        const next = window.stockgame.waiting();
        window.stockgame.term.input(keys);
        return next;
      };
      await press(' ');
      for (let day = 1; day < 300; day += 1) {
        await press('p\r');
        await press(' ');
      }
    });
    const chart = () => page.evaluate(() => {
      const svg = document.getElementById('chart-svg');
      const line = svg.querySelector('.series');
      const score = line?.getAttribute('d') || '';
      const frame = svg.querySelector('.frame')?.getBBox();
      const axis = [...svg.querySelectorAll('text.axis')].map((label) => label.textContent);
      return {label: svg.getAttribute('aria-label'), points: score.split(/[ML]/).length - 1,
              lastX: Number(score.match(/L([\d.]+) [-\d.]+$/)?.[1]),
              room: frame && frame.width, right: frame && frame.x + frame.width,
              drawn: line ? line.getBBox().width : 0,
              lastDay: axis.filter((text) => text.startsWith('day ')).pop(),
              dots: (svg.querySelector('.bottomed')?.getAttribute('d') || '').split('M').length - 1};
    });
    await page.waitForFunction(() => document.getElementById('chart-svg').getAttribute('aria-label')
        .includes(' over 300 days'), {timeout: 10000});
    const long = await chart();
    assert.equal(long.lastDay, 'day 300', JSON.stringify(long));
    assert.ok(Math.abs(long.lastX - long.right) < 0.1, JSON.stringify(long));
    assert.ok(long.room < 300 && long.points === Math.floor(long.room), JSON.stringify(long));
    assert.ok(long.dots > 0.9 * long.points, JSON.stringify(long));

    // The chart stays open over the game, whose keys go in through the terminal.
    await input(page, '\x04');
    await shows(page, ENDED);
    await input(page, '\r');
    await shows(page, 'Press <space> to continue.');
    await input(page, ' ');
    await shows(page, `${MENU}\n>>`);
    await page.waitForFunction(() => document.getElementById('chart-svg').getAttribute('aria-label')
        .includes('from day 1 to day 1;'), {timeout: 10000});
    const fresh = await chart();
    assert.equal(fresh.points, 1, JSON.stringify(fresh));
    assert.ok(fresh.drawn >= 4, `day 1 is drawn: ${JSON.stringify(fresh)}`);
    assert.equal(fresh.lastDay, 'day 1', JSON.stringify(fresh));
    assert.match(fresh.label, / over 1 day,/);
  });
});

// The chart as shown: its drawing at least 100 px high and its words at least 11 CSS px, then the
// table in its place, scrolled in its own box (as a wheel or a finger would) to its last row and
// column, which are then in view and on top, the box within the window's width; and the drawing
// back as it was.
async function readable(page, size, choose) {
  const drawing = () => page.evaluate(() => {
    const svg = document.getElementById('chart-svg');
    const words = [...svg.querySelectorAll('text'), ...document.querySelectorAll('#chart-legend span')]
        .filter((word) => word.textContent);
    return {height: svg.getBoundingClientRect().height, words: words.length,
            smallest: Math.min(...words.map((word) => parseFloat(getComputedStyle(word).fontSize)))};
  });
  const before = await drawing();
  assert.ok(before.height >= 100 && before.smallest >= 11 && before.words > 12,
            `${size.name}: the drawing ${JSON.stringify(before)}`);
  await choose('#chart-view');
  const table = await page.evaluate(() => {
    const box = document.getElementById('chart-table-box');
    box.scrollTop = box.scrollHeight;
    box.scrollLeft = box.scrollWidth;
    const row = box.querySelector('tbody tr:last-child');
    const seen = (cell) => {
      const {left, top, right, bottom} = cell.getBoundingClientRect();
      const found = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
      return {left, top, right, bottom, text: cell.textContent,
              topmost: !!found && (cell === found || cell.contains(found))};
    };
    const whole = box.getBoundingClientRect();
    return {head: seen(row.firstElementChild), last: seen(row.lastElementChild),
            box: {left: whole.left, right: whole.right}, width: innerWidth, height: innerHeight,
            drawing: document.getElementById('chart-svg').getBoundingClientRect().height};
  });
  const where = `${size.name}: the table ${JSON.stringify(table)}`;
  assert.equal(table.head.text, 'Market', where);
  for (const cell of [table.head, table.last]) {
    assert.ok(cell.topmost && cell.left >= 0 && cell.top >= 0 && cell.right <= table.width + 0.5 &&
              cell.bottom <= table.height + 0.5 && cell.bottom > cell.top, where);
  }
  assert.ok(table.box.left >= 0 && table.box.right <= table.width + 0.5, where);
  await choose('#chart-view');
  const after = await drawing();
  assert.ok(after.height >= 100, `${size.name}: the drawing back ${JSON.stringify(after)}`);
}

// The account line is outside the terminal and in view at the menu of day 5, after a buy has
// scrolled the date off the terminal; where the window is wide the chart is in view too, and on a
// phone it is a tap away and leaves the terminal and the keys where they are.
inEngines(EVERY_ENGINE, 'the account line stays in view at every size, and the chart is in view or a tap away',
              async (browser) => {
  for (const size of SIZES) {
    const page = await openGame(browser, url, sizeViewport(size));
    await playDaysStill(page, 5);
    await press(page, 'b 2 1\r');
    const boxes = () => page.evaluate(() => {
      const box = (element) => {
        const {left, top, right, bottom} = element.getBoundingClientRect();
        const x = (left + right) / 2;
        const y = (top + bottom) / 2;
        const found = document.elementFromPoint(x, y);
        return {left, top, right, bottom, topmost: !!found && (element.contains(found) ||
                                                               found.contains(element))};
      };
      const figures = {};
      for (const id of ['a-date', 'a-cash', 'a-owed', 'a-record']) {
        figures[id] = {...box(document.getElementById(id)),
                       text: document.getElementById(id).textContent};
      }
      return {figures, terminal: box(document.getElementById('terminal')),
              keys: box(document.getElementById('keys')),
              chart: box(document.getElementById('chart-svg')),
              chartLabel: document.getElementById('chart-svg').getAttribute('aria-label'),
              width: innerWidth, height: innerHeight};
    });
    const inView = (box, all) => box.left >= 0 && box.top >= 0 && box.right <= all.width + 0.5 &&
                                 box.bottom <= all.height + 0.5 && box.bottom > box.top;
    const seen = await boxes();
    const day = lastDay(await screen(page));
    assert.equal(day.day, 5);
    for (const [id, box] of Object.entries(seen.figures)) {
      assert.ok(inView(box, seen) && box.topmost, `${size.name}: ${id} ${JSON.stringify(box)}`);
      const outside = box.bottom <= seen.terminal.top || box.top >= seen.terminal.bottom ||
                      box.right <= seen.terminal.left || box.left >= seen.terminal.right;
      assert.ok(outside, `${size.name}: ${id} is over the terminal`);
    }
    assert.equal(seen.figures['a-date'].text, 'Jan 5, 2005', size.name);
    assert.match(seen.figures['a-cash'].text, /^\$\d+$/, size.name);
    assert.equal(seen.figures['a-owed'].text, `$${day.owed}`, size.name);
    assert.equal(seen.figures['a-record'].text, '$0 by nobody in 0 days', size.name);
    // Firefox over WebDriver BiDi plays no touch screen: there the page has no keys to show.
    const touch = await page.evaluate(() => document.documentElement.classList.contains('touch'));
    if (touch) {
      assert.ok(inView(seen.keys, seen) && seen.figures['a-record'].bottom <= seen.keys.top,
                `${size.name}: the keys`);
    }
    const choose = (selector) => (touch ? page.tap(selector) : page.click(selector));
    if (size.chart) {
      assert.ok(inView(seen.chart, seen) && seen.chart.topmost, `${size.name}: the chart`);
      await page.waitForFunction(() => document.getElementById('chart-svg')
          .getAttribute('aria-label').includes(' over 5 days'), {timeout: 10000});
      await readable(page, size, choose);
    }
    if (!size.chart) {
      assert.equal(await page.$eval('#chart-svg', (svg) => svg.getBoundingClientRect().height), 0);
      await (touch ? page.tap('#chart-button') : page.click('#chart-button'));
      await page.waitForFunction(() => document.getElementById('chart-svg')
          .getAttribute('aria-label').includes(' over 5 days'), {timeout: 10000});
      const open = await boxes();
      assert.ok(inView(open.chart, open) && open.chart.topmost, `${size.name}: the chart opened`);
      assert.deepEqual(open.terminal, {...seen.terminal, topmost: open.terminal.topmost},
                       `${size.name}: the terminal stays where it was`);
      if (touch) {
        assert.ok(inView(open.keys, open) && open.keys.topmost, `${size.name}: the keys in view`);
      }
      assert.equal(await page.$eval('#chart-button', (button) => button.getAttribute('aria-expanded')),
                   'true');
      await readable(page, size, choose);
      await (touch ? page.tap('#chart-close') : page.click('#chart-close'));
      assert.equal(await page.$eval('#chart-svg', (svg) => svg.getBoundingClientRect().height), 0);
      assert.equal(await page.evaluate(() => document.activeElement.closest('#terminal') !== null),
                   true, `${size.name}: the focus back in the game`);
    }
    await page.close();
  }
});

// axe-core's audit of the page as a player sees it, the chart drawn and then the table in its
// place: at a laptop's size, and on a phone with the chart open over the game.
inEngines(EVERY_ENGINE, 'an accessibility audit finds no fault with the chart or the table shown',
          async (browser) => {
  const audit = fs.readFileSync(path.join(path.resolve(process.env.STOCKGAME_NPM), 'node_modules',
                                          'axe-core', 'axe.min.js'), 'utf8');
  for (const size of [{width: 1366, height: 657}, {width: 390, height: 844}]) {
    const page = await openGame(browser, url, size);
    await playDaysStill(page, 4);
    if (size.width < 900) {
      await page.click('#chart-button');
    }
    await page.evaluate((source) => {
      const script = document.createElement('script');
      script.textContent = source;
      document.head.append(script);
    }, audit);
    for (const shown of ['the chart', 'the table']) {
      await page.waitForFunction(() => document.getElementById('chart-svg').getAttribute('aria-label')
          .includes(' over 4 days'), {timeout: 10000});
      const faults = await page.evaluate(async () => {
        const found = await window.axe.run(document, {resultTypes: ['violations']});
        return found.violations.map((fault) => ({id: fault.id, impact: fault.impact,
          nodes: fault.nodes.slice(0, 3).map((node) => `${node.target.join(' ')}: ${node.failureSummary}`)}));
      });
      assert.deepEqual(faults, [], `${size.width}x${size.height}, ${shown}: ${JSON.stringify(faults, null, 1)}`);
      await page.click('#chart-view');
    }
    await page.close();
  }
});

test('the page is small', () => {
  let size = 0;
  for (const name of fs.readdirSync(PAGE)) {
    size += zlib.gzipSync(fs.readFileSync(path.join(PAGE, name)), {level: 9}).length;
  }
  console.log(`figure: the page, gzipped: ${(size / 1024).toFixed(0)} KiB`);
  // 170 KiB before the account line and the chart, which may add 20.
  assert.ok(size <= 190 * 1024, `${size} bytes`);
});
