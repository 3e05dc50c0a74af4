// The page as a player uses it, in Debian's Chromium and Firefox ESR, headless, driven by
// puppeteer-core (Firefox over WebDriver BiDi).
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
  MENU, SAVED, REFUSED, NOT_SAVED, ENDED, RICH,
  serve, newTab, withBrowser, inBothEngines, screen, occurrences, shows, answered, openGame,
  atTheMenu, type, input, sleep, record, setRecord,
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

inBothEngines('a save is kept across a reload and seen in another tab', async (browser) => {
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
inBothEngines('two tabs saving at once never leave the lower record', async (browser) => {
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

test('copy, paste, Enter at a pause, Tab and Backspace, as in a terminal', async () => {
  await withBrowser([], async (browser) => {
    const context = browser.defaultBrowserContext();
    await context.overridePermissions(url.replace(/\/$/, ''), ['clipboard-read', 'clipboard-write',
                                                                'clipboard-sanitized-write']);
    const page = await atTheMenu(browser, url);
    const control = async (key, options = {}) => {
      await page.keyboard.down('Control');
      await page.keyboard.press(key, options);
      await page.keyboard.up('Control');
    };

    // With text selected, Ctrl+C copies it and the game goes on.
    await page.evaluate(() => window.stockgame.term.select(0, 0, 12));
    await control('KeyC');
    await sleep(200);
    assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'Today is Jan');
    assert.equal(await page.evaluate(() => window.stockgame.ended), false);
    // Ctrl+V pastes what the clipboard holds, and sends no key of its own.
    await page.evaluate(() => window.stockgame.term.clearSelection());
    await page.evaluate(() => navigator.clipboard.writeText('p'));
    await control('KeyV', {commands: ['paste']});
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
    await type(page, '\t');
    await cursorAt(8);
    await type(page, '\x7f');
    await cursorAt(3);

    // Ctrl+C with nothing selected is the interrupt: the game ends.
    await control('KeyC');
    await shows(page, ENDED);
  });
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

test('a new game begins from the end, by Enter or the button', async () => {
  await withBrowser([], async (browser) => {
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
});

test('on a phone: text of 12 px or more, no sideways scroll, and keys on the screen', async () => {
  await withBrowser([], async (browser) => {
    const page = await newTab(browser);
    await page.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
                            hasTouch: true});
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
    const layout = await page.evaluate(() => ({
      font: window.stockgame.term.options.fontSize,
      width: document.documentElement.scrollWidth,
      keys: [...document.querySelectorAll('#keys button')].map((key) => {
        const box = key.getBoundingClientRect();
        return {keys: key.dataset.keys, width: box.width, height: box.height};
      }),
    }));
    assert.ok(layout.font >= 12, `${layout.font} px`);
    assert.ok(layout.width <= 390, `${layout.width} px wide`);
    assert.deepEqual(layout.keys.map((key) => key.keys).sort(),
                     [' ', '\r', '\x7f', '-', ...'0123456789', ...'bhlpst'].sort());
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

test('on a laptop a whole day shows, and the text grows with the window', async () => {
  await withBrowser([], async (browser) => {
    const page = await newTab(browser);
    await page.setViewport({width: 1366, height: 657});
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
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
});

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

test('the page is small', () => {
  let size = 0;
  for (const name of fs.readdirSync(PAGE)) {
    size += zlib.gzipSync(fs.readFileSync(path.join(PAGE, name)), {level: 9}).length;
  }
  console.log(`figure: the page, gzipped: ${(size / 1024).toFixed(0)} KiB`);
  assert.ok(size <= 175 * 1024, `${size} bytes`);
});
