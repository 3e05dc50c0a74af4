// The page's figures, each printed beside its floor (what the same work costs without the page:
// the bytes alone on the link, xterm.js alone, the browser's own reading of a paste) and its goal,
// with the machine's load: a busy machine moves the figure and its floor alike, so the goals are
// ratios and differences to the floor. Printed, not tested: a missed goal is said, and fails
// nothing.
//
//   node bench/page/page_bench.mjs
//
// with STOCKGAME_RELEASE (build/web/release), STOCKGAME_VERSION, STOCKGAME_NPM (the page's npm
// folder, for puppeteer-core and xterm.js's style), STOCKGAME_BENCH_NPM (the folder where this benchmark's own
// packages, bench/page/package.json, are installed), CHROMIUM and FIREFOX if the browsers are not
// /usr/bin/chromium and /usr/bin/firefox-esr, and STOCKGAME_BENCH_QUICK=1 for one run of each
// figure instead of three (the start's: three instead of nine).
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';
import {pathToFileURL} from 'node:url';
import zlib from 'node:zlib';

const require = createRequire(import.meta.url);
const installed = createRequire(path.join(path.resolve(process.env.STOCKGAME_BENCH_NPM), 'package.json'));
const {default: lighthouse} = await import(pathToFileURL(installed.resolve('lighthouse')));
const {default: desktopConfig} = await import(pathToFileURL(
    path.join(path.dirname(installed.resolve('lighthouse')), 'config', 'desktop-config.js')));
const chromeLauncher = await import(pathToFileURL(installed.resolve('chrome-launcher')));
const {serve, withBrowser, newTab, shows, atTheMenu, heldWhile, control, allowClipboard, fillClipboard,
  readingBox, unpackHosted, hostedFiles, FIREFOX} = require('../../tests/web/browsers.cjs');

const RELEASE = path.resolve(process.env.STOCKGAME_RELEASE);
const VERSION = process.env.STOCKGAME_VERSION;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const RUNS = process.env.STOCKGAME_BENCH_QUICK === '1' ? 1 : 3;
const START_RUNS = RUNS * 3;  // the start varies by some 15% from run to run
const LINK = {bytesPerSecond: 1.6e6 / 8, latency: 150};  // a slow phone's link
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const ms = (value) => `${value.toFixed(0)} ms`;
const signed = (value) => `${value < 0 ? '-' : '+'}${ms(Math.abs(value))}`;
const load = () => `load ${os.loadavg()[0].toFixed(1)}`;
const middle = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

function figure(what, value, goal, met) {
  console.log(`figure: ${what}: ${value} (goal ${goal}${met ? '' : ', MISSED'}; ${load()})`);
}

// The sizes: each file the hosted page loads, and the page in one file.
const hosted = unpackHosted(path.join(RELEASE, `stockgame-${VERSION}-web.zip`));
const loaded = hostedFiles(hosted);
let gzipped = 0;
let brotli = 0;
for (const name of loaded) {
  const gz = fs.statSync(path.join(hosted, `${name}.gz`)).size;
  const br = fs.statSync(path.join(hosted, `${name}.br`)).size;
  console.log(`figure: ${name}: ${kib(fs.statSync(path.join(hosted, name)).size)}, ` +
              `${kib(gz)} gzipped, ${kib(br)} in brotli`);
  gzipped += gz;
  brotli += br;
}
figure('the hosted page, gzipped', kib(gzipped), '140 KiB', gzipped <= 140 * 1024);
console.log(`figure: the hosted page, in brotli: ${kib(brotli)}`);
const single = path.join(RELEASE, `stockgame-${VERSION}.html`);
const singleSize = zlib.gzipSync(fs.readFileSync(single), {level: 9}).length;
figure('the page in one file, gzipped', kib(singleSize), '180 KiB', singleSize <= 180 * 1024);

// The floor of the page's start: xterm.js alone, made as the page makes it, writing the welcome's
// text, with no game and no WebAssembly, and xterm.js's style alone (the page's would hide the
// terminal until the page fits it). It stands beside the hosted page's files, and is written once
// the page has told the welcome's text.
const xtermFile = loaded.find((name) => name.startsWith('xterm.'));
const xtermStyle = fs.readFileSync(path.join(path.resolve(process.env.STOCKGAME_NPM), 'node_modules',
                                             '@xterm', 'xterm', 'css', 'xterm.css'), 'utf8');
function writeFloor(welcome) {
  const style = `<style>${xtermStyle}</style>`;
  fs.writeFileSync(path.join(hosted, 'floor.html'), `<!doctype html>
<html lang="en"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1"><title>floor</title>${style}
</head><body style="margin:0;background:#000"><div id="terminal" style="height:100vh"></div>
<script src="${xtermFile}" defer></script><script src="floor.js" defer></script></body></html>
`);
  fs.writeFileSync(path.join(hosted, 'floor.js'), `'use strict';
const term = new Terminal({cols: 80, rows: 42, fontFamily: '"Courier New", courier, monospace',
                           fontSize: 14, convertEol: true, scrollback: 1000});
term.open(document.getElementById('terminal'));
term.write(${JSON.stringify(welcome)});
window.stockgame = {term};
`);
}

let served = 0;  // bytes the server has sent of the page's own files
const server = await serve(() => hosted, (asked, bytes) => {
  if (loaded.includes(asked === '/' ? 'index.html' : asked.slice(1))) {
    served += bytes;
  }
});
const url = `http://127.0.0.1:${server.address().port}/`;

// A slow phone's screen, as Lighthouse's phone has it (a Moto G Power's), touch and all.
const SLOW_PHONE = {width: 412, height: 823, deviceScaleFactor: 1.75, isMobile: true, hasTouch: true};
// The window the tests open, beside the game's side column from 900 px wide.
const WIDE_WINDOW = {width: 900, height: 1100};

// The welcome drawn: marked in the page when the terminal's rows hold it, by a mutation observer set
// before the page's own scripts, and marked again once the task that holds it, the animation frame
// that draws it whole, has ended (a message posted then is taken after it). The page is asked
// nothing meanwhile but a word now and then: a poll of the screen is a script the page's thread
// runs too.
const WELCOME_DRAWN = 'stockgame: the welcome drawn';
const FRAME_ENDED = 'stockgame: the frame that drew the welcome ended';
function markWelcomeDrawn(mark, ended, text) {
  new MutationObserver((records, observer) => {
    const rows = document.querySelector('.xterm-rows');
    if (rows && rows.textContent.includes(text)) {
      performance.mark(mark);
      observer.disconnect();
      const channel = new MessageChannel();
      channel.port1.onmessage = () => performance.mark(ended);
      channel.port2.postMessage(null);
    }
  }).observe(document, {childList: true, subtree: true, characterData: true});
}

// The time of a mark of `page`, from the navigation's start, once it is there.
async function marked(page, mark, address) {
  const asked = `performance.getEntriesByName(${JSON.stringify(mark)})[0]?.startTime`;
  let time;
  for (let waited = 0; (time = await page.evaluate(asked)) === undefined; waited += 250) {
    if (waited > 20000) {
      throw new Error(`no welcome on the screen of ${address} in 20 s`);
    }
    await new Promise((resolve) => setTimeout(resolve, 250));
  }
  return time;
}

// The welcome marked in `page` as it is drawn.
const markingWelcome = (page) => page.evaluateOnNewDocument(
    markWelcomeDrawn, WELCOME_DRAWN, FRAME_ENDED, 'Press <space> to continue.');

// The page's main thread's work from the navigation to the welcome on its screen, in ms, on a
// processor four times slower than this one's (Chromium's throttle), on a fresh tab of a fresh
// browser with a window of `viewport`: the tasks of a trace up to the end of the one that drew the
// welcome; the work after the welcome is not the start's.
async function mainThreadToWelcome(address, viewport) {
  let time = 0;
  await withBrowser([], async (browser) => {
    const page = await newTab(browser);
    await page.setViewport(viewport);
    await markingWelcome(page);
    await page.emulateCPUThrottling(4);
    await page.tracing.start({categories: ['toplevel', 'blink.user_timing']});
    await page.goto(address);
    await marked(page, WELCOME_DRAWN, address);
    const events = JSON.parse(Buffer.from(await page.tracing.stop()).toString('utf8')).traceEvents;
    const mark = events.find((event) => event.name === WELCOME_DRAWN);
    if (!mark) {
      throw new Error(`the trace has no mark "${WELCOME_DRAWN}"`);
    }
    const tasks = events.filter((event) => event.pid === mark.pid && event.tid === mark.tid &&
                                           event.ph === 'X' && /RunTask/.test(event.name))
        .sort((a, b) => a.ts - b.ts);
    let end = -Infinity;  // a task nested in another is in its time already
    for (const task of tasks) {
      if (task.ts > mark.ts) {
        break;
      }
      if (task.ts >= end) {
        time += task.dur / 1000;
        end = task.ts + task.dur;
      }
    }
  });
  return time;
}

// The page and its floor in turn, so that a change in the machine's load moves both alike: the
// middle of each, and the middle of the runs' ratios.
async function startBesideFloor(page, floor, viewport) {
  const runs = [];
  for (let run = 0; run < START_RUNS; run += 1) {
    runs.push({floor: await mainThreadToWelcome(floor, viewport),
               page: await mainThreadToWelcome(page, viewport)});
  }
  return {floor: middle(runs.map((run) => run.floor)), page: middle(runs.map((run) => run.page)),
          ratio: middle(runs.map((run) => run.page / run.floor))};
}

// The first screen over the phone's link: the time from the navigation's start to the end of the
// task that drew the welcome, and the bytes of the page's own files sent for it (not those of its
// service worker, which it registers once the welcome is drawn). Not traced: a trace costs the
// browser's processes some 40 ms more here on a busy machine.
async function firstScreen() {
  const times = [];
  const bytes = [];
  for (let run = 0; run < RUNS; run += 1) {
    await withBrowser([], async (browser) => {
      const page = await newTab(browser);
      await page.emulateNetworkConditions({download: LINK.bytesPerSecond, upload: 750e3 / 8,
                                           latency: LINK.latency});
      await markingWelcome(page);
      served = 0;
      await page.goto(url);
      times.push(await marked(page, FRAME_ENDED, url));
      bytes.push(served);
    });
  }
  return {time: middle(times), bytes: middle(bytes)};
}

// While `work` runs: the longest the page's thread is held (a timer that should fire every 5 ms,
// which also counts tasks that follow each other at once) and the longest task the browser
// reports (its Long Tasks API, Chromium's; none in Firefox).
async function costOf(page, work) {
  await page.evaluate(() => {
    window.longTasks = [];
    if (PerformanceObserver.supportedEntryTypes.includes('longtask')) {
      window.longTaskObserver = new PerformanceObserver((list) => {
        window.longTasks.push(...list.getEntries().map((entry) => entry.duration));
      });
      window.longTaskObserver.observe({type: 'longtask'});
    }
  });
  const held = await heldWhile(page, work);
  const longest = await page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 100));  // told after the task has ended
    window.longTaskObserver?.disconnect();
    return Math.max(0, ...window.longTasks);
  });
  return {held, longest};
}

// A paste of 1, 4 and 16 MiB through the browser's paste (Ctrl+V), at the menu's question and at
// the day's end's pause, beside the browser's own reading of the same paste into a bare text box.
async function pastes(engine) {
  await withBrowser([], async (browser) => {
    if (engine === 'chromium') {
      await allowClipboard(browser, url);
    }
    const page = await atTheMenu(browser, url);
    const ctrlV = () => control(page, 'KeyV', engine === 'chromium' ? {commands: ['paste']} : {});
    for (const where of ['question', 'pause']) {
      if (where === 'pause') {
        await page.evaluate(async () => {
          for (const keys of ['\r', 'p\r']) {  // the line's 4095 x, then the day's end
            const next = window.stockgame.waiting();
            window.stockgame.term.input(keys);
            await next;
          }
        });
        await shows(page, 'Press space bar to continue.');
      }
      for (const mib of [1, 4, 16]) {
        const size = mib * 1024 * 1024;
        await fillClipboard(page, engine === 'chromium', size);
        const box = await costOf(page, async () => {
          await readingBox(page);
          await ctrlV();
          await page.waitForFunction((n) => window.pastedLength === n, {timeout: 60000}, size);
        });
        await page.evaluate(() => {
          document.getElementById('box').remove();
          window.stockgame.term.focus();
          window.pasteRead = window.stockgame.waiting();
        });
        const terminal = await costOf(page, async () => {
          await ctrlV();
          await page.evaluate(() => window.pasteRead);
        });
        const added = Math.max(terminal.held - box.held, terminal.longest - box.longest);
        figure(`${engine}, ${mib} MiB pasted at a ${where}: held ${ms(terminal.held)}, the longest ` +
               `task ${ms(terminal.longest)} (the bare box: ${ms(box.held)}, ${ms(box.longest)})`,
               signed(added), '+200 ms', added <= 200);
      }
    }
  }, engine);
}

// 4 MiB pasted at the menu, and 0.5 s later Ctrl-U, p and Enter through the terminal: the time
// from the paste's end to the day's end's pause, and the longest task. Keys typed during a paste
// come after it: where the paste is still being read when they are typed, the game's first wait
// is the pause, and the paste's end is taken from the same paste read alone just before.
async function pasteThenKeys() {
  await withBrowser([], async (browser) => {
    const page = await atTheMenu(browser, url);
    await page.evaluate(() => {
      window.pasteBig = () => {
        const data = new DataTransfer();
        data.setData('text/plain', 'x'.repeat(4 * 1024 * 1024));
        window.stockgame.term.textarea.dispatchEvent(new ClipboardEvent('paste', {
          clipboardData: data, bubbles: true, cancelable: true}));
      };
    });
    const alone = await page.evaluate(async () => {
      const started = performance.now();
      const read = window.stockgame.waiting();
      window.pasteBig();
      await read;
      const took = performance.now() - started;
      const cleared = window.stockgame.waiting();
      window.stockgame.term.input('\x15');
      await cleared;
      return took;
    });
    const seen = await costOf(page, () => page.evaluate(async () => {
      const started = performance.now();
      let read = null;
      const firstWait = window.stockgame.waiting().then(() => {
        read = performance.now();
      });
      window.pasteBig();
      await new Promise((resolve) => setTimeout(resolve, 500));
      const behind = read === null;  // the keys wait behind the paste: the first wait is the pause
      const paused = behind ? firstWait : window.stockgame.waiting();
      const typed = performance.now();
      for (const keys of ['\x15', 'p', '\r']) {
        window.stockgame.term.input(keys);
      }
      const timeout = new Promise((resolve) => setTimeout(resolve, 60000));
      await Promise.race([paused, timeout]);
      window.pasteThenKeys = {started, read, typed, paused: performance.now(), behind};
    }));
    const times = await page.evaluate(() => window.pasteThenKeys);
    // From the paste's end, or from the keys where they came after it.
    const after = times.paused - (times.behind ? times.started + alone : times.typed);
    const reached = await shows(page, 'Press space bar to continue.').then(() => true, () => false);
    figure(`4 MiB pasted at the menu, then Ctrl-U, p, Enter 0.5 s later: the pause after the ` +
           `paste's end or the keys, the later (the paste read in ${ms(alone)}; the longest ` +
           `task ${ms(seen.longest)}, held ${ms(seen.held)}` +
           `${reached ? '' : '; the pause NOT reached'})`, ms(after),
           'within 1000 ms, no task over 200 ms', reached && after <= 1000 && seen.longest <= 200);
  });
}

// Lighthouse for a phone (its own simulated slow processor and network) and for a desktop, every
// category, the middle of its runs by performance; for a phone, the floor's performance beside
// the page's, each run of the page followed by one of the floor (xterm.js alone has long tasks of
// its own, which a busy machine makes longer still).
async function lighthouseScores() {
  const chrome = await chromeLauncher.launch({
    chromePath: CHROMIUM, chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu'],
  });
  try {
    for (const [formFactor, config] of [['a phone', undefined], ['a desktop', desktopConfig]]) {
      const runs = [];
      const floors = [];
      for (let run = 0; run < RUNS; run += 1) {
        if (!config) {
          const {lhr} = await lighthouse(`${url}floor.html`, {port: chrome.port, logLevel: 'error',
                                                            onlyCategories: ['performance']});
          const blocking = lhr.audits['total-blocking-time']?.numericValue;
          // A run Lighthouse could not finish gives no figure, and says why.
          floors.push(typeof blocking === 'number' ?
            {performance: Math.round(lhr.categories.performance.score * 100), blocking} :
            {performance: -1, failed: lhr.runtimeError?.code || 'no blocking time'});
        }
        const {lhr} = await lighthouse(url, {port: chrome.port, logLevel: 'error'}, config);
        const score = (category) => Math.round(lhr.categories[category].score * 100);
        runs.push({performance: score('performance'), accessibility: score('accessibility'),
                   practices: score('best-practices'), seo: score('seo'),
                   blocking: lhr.audits['total-blocking-time'].numericValue,
                   metrics: ['first-contentful-paint', 'largest-contentful-paint', 'speed-index',
                             'cumulative-layout-shift'].map((id) => lhr.audits[id].displayValue)
                       .join(', '),
                   failed: Object.values(lhr.audits).filter((audit) => audit.score !== null &&
                       audit.score < 1 && audit.scoreDisplayMode === 'binary').map((audit) => audit.id)});
      }
      runs.sort((a, b) => a.performance - b.performance);
      const mid = runs[Math.floor(runs.length / 2)];
      const floorRuns = floors.filter((run) => !run.failed)
          .sort((a, b) => a.performance - b.performance);
      const floor = floorRuns[Math.floor(floorRuns.length / 2)];
      const floorFailed = floors.filter((run) => run.failed).map((run) => run.failed);
      const beside = (floor ? `; xterm.js alone: ${floorRuns.map((run) => run.performance).join(', ')}, ` +
                              `total blocking time ${ms(floor.blocking)}` : '') +
                     (floorFailed.length > 0 ? `; xterm.js alone not measured: ${floorFailed.join(', ')}` : '');
      figure(`Lighthouse for ${formFactor}, performance (runs ${runs.map((run) => run.performance)
          .join(', ')}; total blocking time ${ms(mid.blocking)}; first and largest paint, speed ` +
          `index, layout shift: ${mid.metrics}${beside})`, mid.performance,
             '100 on a quiet machine, 90 beside a -j2 build', mid.performance >= 90);
      for (const [name, value] of [['accessibility', mid.accessibility],
                                   ['best practices', mid.practices], ['SEO', mid.seo]]) {
        figure(`Lighthouse for ${formFactor}, ${name}`, value, 100, value === 100);
      }
      if (mid.failed.length > 0) {
        console.log(`figure: Lighthouse for ${formFactor}, audits failed: ${mid.failed.join(', ')}`);
      }
    }
  } finally {
    await chrome.kill();
  }
}

try {
  // The start: the page beside its floor, the welcome's text told by the page itself.
  let welcome = '';
  await withBrowser([], async (browser) => {
    const page = await newTab(browser);
    await page.goto(url);
    await shows(page, 'Press <space> to continue.');
    welcome = await page.evaluate(() => window.stockgame.written);
  });
  writeFloor(welcome);
  // The goal is a slow phone's; a wide window's start, with the how-to and the chart on its first
  // screen, is told beside it.
  for (const [where, viewport, goal] of [["a phone's screen", SLOW_PHONE, 1.5],
                                         ['a window 900 px wide', WIDE_WINDOW, null]]) {
    const start = await startBesideFloor(url, `${url}floor.html`, viewport);
    const what = `the main thread's work to the welcome at a quarter of this processor's speed, on ` +
                 `${where}: ${ms(start.page)} (xterm.js alone writing it: ${ms(start.floor)}; the ` +
                 `middle of ${START_RUNS} runs of each, in turn)`;
    const ratio = `${start.ratio.toFixed(2)} times the floor`;
    if (goal) {
      figure(what, ratio, `${goal} times`, start.ratio <= goal);
    } else {
      console.log(`figure: ${what}: ${ratio} (${load()})`);
    }
  }

  // The first screen over the phone's link, beside the time its bytes alone need: their size at
  // the link's speed, and its latency twice (the page, then its files, fetched together).
  const first = await firstScreen();
  const floor = (first.bytes / LINK.bytesPerSecond) * 1000 + 2 * LINK.latency;
  figure(`the first screen at 1.6 Mbit/s and 150 ms: ${ms(first.time)} (${kib(first.bytes)} sent, ` +
         `which the link alone takes ${ms(floor)} to bring)`, `${(first.time / floor).toFixed(2)} ` +
         'times the floor', '1.2 times, and 1500 ms', first.time <= 1.2 * floor && first.time <= 1500);

  // A section that fails says so and leaves the others their figures.
  const section = (what, work) => work().catch((error) => {
    console.log(`figure: ${what}: not measured, MISSED (${error.message.split('\n')[0]})`);
  });
  for (const engine of ['chromium', ...(fs.existsSync(process.env.FIREFOX || FIREFOX) ? ['firefox'] : [])]) {
    await section(`${engine}'s pastes`, () => pastes(engine));
  }
  await section('a paste followed by keys', pasteThenKeys);
  await section('Lighthouse', lighthouseScores);
} finally {
  server.close();
}
