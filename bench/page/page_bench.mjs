// The page's figures, printed, not tested: the release's two pages' sizes, gzipped and in brotli;
// the hosted page's first screen over a phone's slow link (1.6 Mbit/s, 150 ms), served with its
// precompressed files; the longest task of a 16 MiB paste and the longest it holds the page; and
// Lighthouse's scores for a phone, on the same server. Each figure is printed beside its target; a
// missed target is said, and fails nothing.
//
//   node bench/page/page_bench.mjs
//
// with STOCKGAME_RELEASE (build/web/release), STOCKGAME_VERSION, STOCKGAME_NPM (the page's npm
// folder, for puppeteer-core), STOCKGAME_BENCH_NPM (the folder where this benchmark's own
// packages, bench/page/package.json, are installed) and CHROMIUM if the browser is not
// /usr/bin/chromium.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const require = createRequire(import.meta.url);
const installed = createRequire(path.join(path.resolve(process.env.STOCKGAME_BENCH_NPM), 'package.json'));
const {default: lighthouse} = await import(pathToFileURL(installed.resolve('lighthouse')));
const chromeLauncher = await import(pathToFileURL(installed.resolve('chrome-launcher')));
const {serve, withBrowser, newTab, shows, atTheMenu, heldWhile, control, allowClipboard, readingBox,
  unpackHosted, hostedFiles} = require('../../tests/web/browsers.cjs');

const RELEASE = path.resolve(process.env.STOCKGAME_RELEASE);
const VERSION = process.env.STOCKGAME_VERSION;
const CHROMIUM = process.env.CHROMIUM || '/usr/bin/chromium';
const RUNS = 3;
const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;

function figure(what, value, target, met) {
  console.log(`figure: ${what}: ${value} (target ${target}${met ? '' : ', MISSED'})`);
}

// The longest task the browser reports (50 ms or more) while `work` runs, and the longest the
// page's thread was held then.
async function longestTaskWhile(page, work) {
  await page.evaluate(() => {
    window.longTasks = [];
    window.longTaskObserver = new PerformanceObserver((list) => {
      window.longTasks.push(...list.getEntries().map((entry) => entry.duration));
    });
    window.longTaskObserver.observe({type: 'longtask'});
  });
  const held = await heldWhile(page, work);
  const longest = await page.evaluate(async () => {
    await new Promise((resolve) => setTimeout(resolve, 100));  // told after the task has ended
    window.longTaskObserver.disconnect();
    return Math.max(0, ...window.longTasks);
  });
  return {held, longest};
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
const singleSize = execFileSync('gzip', ['-9c', single]).length;
figure('the page in one file, gzipped', kib(singleSize), '180 KiB', singleSize <= 180 * 1024);

const server = await serve(() => hosted);
const url = `http://127.0.0.1:${server.address().port}/`;
try {
  // The first screen over a phone's link, each time on a fresh profile.
  const times = [];
  for (let run = 0; run < RUNS; run += 1) {
    await withBrowser([], async (browser) => {
      const page = await newTab(browser);
      await page.emulateNetworkConditions({download: 1.6e6 / 8, upload: 750e3 / 8, latency: 150});
      const started = Date.now();
      await page.goto(url);
      await shows(page, 'Press <space> to continue.');
      times.push(Date.now() - started);
    });
  }
  times.sort((a, b) => a - b);
  figure(`the hosted page's first screen at 1.6 Mbit/s and 150 ms, the middle of ${RUNS} runs ` +
         `(${times.join(', ')} ms)`, `${times[1]} ms`, '1500 ms', times[1] <= 1500);

  // A 16 MiB paste from the clipboard: the longest task of the page's thread, as the browser
  // reports them (its Long Tasks API), and the longest the thread is held, by a timer that should
  // fire every 5 ms (which also counts tasks that follow each other at once); beside the same for
  // the browser's own reading of the paste, which no page escapes.
  await withBrowser([], async (browser) => {
    await allowClipboard(browser, url);
    const page = await atTheMenu(browser, url);
    await page.evaluate(() => navigator.clipboard.writeText('x'.repeat(16 * 1024 * 1024)));
    const ctrlV = () => control(page, 'KeyV', {commands: ['paste']});
    const reading = await longestTaskWhile(page, async () => {
      await readingBox(page);
      await ctrlV();
      await page.waitForFunction(() => window.pastedLength > 0, {timeout: 60000});
    });
    const terminal = await longestTaskWhile(page, async () => {
      await page.evaluate(() => {
        window.stockgame.term.focus();
        window.pasteRead = window.stockgame.waiting();
      });
      await ctrlV();
      await page.evaluate(() => window.pasteRead);
    });
    figure(`the longest task of a 16 MiB paste (the page held at most ${terminal.held.toFixed(0)} ms; ` +
           `the browser's own reading of it: a task of ${reading.longest.toFixed(0)} ms, held ` +
           `${reading.held.toFixed(0)} ms)`, `${terminal.longest.toFixed(0)} ms`, '200 ms',
           terminal.longest <= 200);
  });

  // Lighthouse, as for a phone (its own throttling), the middle of its runs.
  const chrome = await chromeLauncher.launch({
    chromePath: CHROMIUM, chromeFlags: ['--headless=new', '--no-sandbox', '--disable-gpu'],
  });
  try {
    const scores = [];
    for (let run = 0; run < RUNS; run += 1) {
      const {lhr} = await lighthouse(url, {port: chrome.port, logLevel: 'error',
                                           onlyCategories: ['performance', 'accessibility']});
      scores.push({performance: Math.round(lhr.categories.performance.score * 100),
                   accessibility: Math.round(lhr.categories.accessibility.score * 100),
                   fcp: lhr.audits['first-contentful-paint'].displayValue,
                   lcp: lhr.audits['largest-contentful-paint'].displayValue});
    }
    scores.sort((a, b) => a.performance - b.performance);
    const middle = scores[1];
    figure(`Lighthouse for a phone, performance, the middle of ${RUNS} runs ` +
           `(${scores.map((score) => score.performance).join(', ')}; first paint ${middle.fcp}, ` +
           `largest paint ${middle.lcp})`, middle.performance, 98, middle.performance >= 98);
    console.log(`figure: Lighthouse for a phone, accessibility: ${middle.accessibility}`);
  } finally {
    await chrome.kill();
  }
} finally {
  server.close();
}
