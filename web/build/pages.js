// Makes the pages, with esbuild (from the page's npm folder, which NODE_PATH names):
//
//   node web/build/pages.js page OUT_FOLDER
//     the page's own code bundled from web/main.js into one classic script, OUT_FOLDER/page.js,
//     beside index.html and page.css: the page the tests serve (build/web/page), to which the
//     build adds xterm.js, its style and the game;
//   node web/build/pages.js single PAGE GAME_JS OUT_HTML
//     the whole game in one HTML file that plays when opened from disk: the style and the scripts
//     of the page folder PAGE inline, and GAME_JS the game built with its WebAssembly inside
//     (-sSINGLE_FILE);
//   node web/build/pages.js hosted PAGE OUT_FOLDER
//     the page for any static host: the style inline, every other file but the page and its
//     service worker named with a hash of its content, so that a new version never mixes with a
//     cached old one; a web app manifest, icons and a service worker (offline.js, icons.js); and
//     each file beside its gzip and brotli forms.
//
// Each carries the licences of what it holds, the game's and xterm.js's: the page in one file in a
// comment at its top, the hosted page in LICENSES.txt.
//
// Both releases are made small: the page's script and the game's glue minified, the style
// (xterm.js's and the page's) bundled and minified, the page's lines without their indent.
'use strict';

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');
const esbuild = require('esbuild');
const terser = require('terser');
const {iconPng} = require('./icons.js');
const {MANIFEST, serviceWorker} = require('./offline.js');

const WEB = path.join(__dirname, '..');
const [mode, ...args] = process.argv.slice(2);

const read = (file) => fs.readFileSync(file, 'utf8');

// Replaces the one place `needle` stands in `text`; the replacement is taken as it is (no `$`
// patterns), since it is code.
function replaceOnce(text, needle, replacement) {
  const at = text.indexOf(needle);
  if (at < 0 || text.indexOf(needle, at + 1) >= 0) {
    throw new Error(`pages.js: expected one ${needle}`);
  }
  return text.slice(0, at) + replacement + text.slice(at + needle.length);
}

// Code that can stand inside <script>: nothing in it may close the element or open a comment.
const inlineScript = (code) => code.replace(/<\/(script)/gi, '<\\/$1').replace(/<!--/g, '<\\!--');

// A script of ours made smaller, by terser rather than esbuild: terser drops and inlines what is
// never called, where esbuild keeps it (the game's glue, all inside the one function that makes a
// game, is 0.8 KiB less gzipped, the page's own code 0.4 KiB: the hosted page's limit is near).
async function minified(code) {
  return (await terser.minify(code, {compress: {passes: 2}, mangle: true})).code;
}

// xterm.js's style keeps no rule for what the game never draws: its text has no underline,
// overline or strike-through (the game writes none, and the keys it echoes never carry an escape
// sequence through), and the page adds no decorations.
const withoutUnusedRules = {
  name: 'xterm-unused-rules',
  setup(build) {
    build.onLoad({filter: /xterm\.css$/}, (file) => ({
      contents: read(file.path)
          .replace(/[^{}]*xterm-(underline|overline|strikethrough|decoration)[^{}]*\{[^}]*\}/g, ''),
      loader: 'css',
    }));
  },
};

// The page's style and xterm.js's, in the order the page links them, as one minified sheet.
async function style(page) {
  const result = await esbuild.build({
    stdin: {contents: '@import "./xterm.css";\n@import "./page.css";\n', resolveDir: page, loader: 'css'},
    bundle: true, minify: true, charset: 'utf8', write: false, plugins: [withoutUnusedRules],
    legalComments: 'none',
  });
  return result.outputFiles[0].text.trim();
}

// The page's HTML as both releases have it: the style inline, and its lines without their indent
// (nothing in the page keeps its white space as written).
async function releasedHtml(page) {
  const html = read(path.join(page, 'index.html')).replace(/\n[ \t]+/g, '\n');
  return replaceOnce(html, '<link rel="stylesheet" href="xterm.css">\n<link rel="stylesheet" href="page.css">',
                     `<style>${await style(page)}</style>`);
}

async function pageFolder(output) {
  fs.rmSync(output, {recursive: true, force: true});  // nothing left of an earlier page's files
  fs.mkdirSync(output, {recursive: true});
  await esbuild.build({
    entryPoints: [path.join(WEB, 'main.js')], bundle: true, format: 'iife', charset: 'utf8',
    outfile: path.join(output, 'page.js'), logLevel: 'warning',
  });
  for (const name of ['index.html', 'page.css']) {
    fs.copyFileSync(path.join(WEB, name), path.join(output, name));
  }
}

// What each release carries of its licences: the game's own, and that of xterm.js, whose code is
// in the page.
function licences() {
  const xterm = path.dirname(require.resolve('@xterm/xterm/package.json'));
  return `stockgame\n\n${read(path.join(WEB, '..', 'LICENSE'))}\n` +
         `xterm.js, whose code is in the page\n\n${read(path.join(xterm, 'LICENSE'))}`;
}

async function single(page, gameScript, output) {
  let html = await releasedHtml(page);
  const told = licences();
  if (/--!?>/.test(told)) {
    throw new Error('pages.js: a licence would end its HTML comment');
  }
  html = replaceOnce(html, '<!doctype html>\n', `<!doctype html>\n<!--\n${told}-->\n`);
  const scripts = {
    'xterm.js': read(path.join(page, 'xterm.js')),
    'stockgame.js': await minified(read(gameScript)),
    'page.js': await minified(read(path.join(page, 'page.js'))),
  };
  for (const [name, code] of Object.entries(scripts)) {
    html = replaceOnce(html, `<script src="${name}" defer></script>`,
                       `<script>\n${inlineScript(code)}\n</script>`);
  }
  fs.writeFileSync(output, html);
}

// A first line that asks Chromium to compile the whole script on another thread as it downloads,
// instead of each function on the page's own thread the first time it is called: the page calls
// most of its scripts' code as it loads, and xterm.js then sets itself up in a third of the time.
// Other browsers take it for a comment. Not in the page in one file: its scripts are inline and
// compiled on the page's own thread, where compiling all at once would only add to its work.
const COMPILE_WHOLE = '//# allFunctionsCalledOnLoad\n';

function hashed(name, content) {
  const hash = crypto.createHash('sha256').update(content).digest('hex').slice(0, 12);
  const dot = name.lastIndexOf('.');
  return `${name.slice(0, dot)}.${hash}${name.slice(dot)}`;
}

async function hosted(page, output) {
  fs.rmSync(output, {recursive: true, force: true});
  fs.mkdirSync(output, {recursive: true});
  const names = {};
  for (const name of ['xterm.js', 'stockgame.js', 'stockgame.wasm', 'page.js']) {
    let content = fs.readFileSync(path.join(page, name));
    if (name === 'stockgame.js' || name === 'page.js') {
      content = Buffer.from(await minified(content.toString('utf8')));
    }
    if (name.endsWith('.js')) {
      content = Buffer.concat([Buffer.from(COMPILE_WHOLE), content]);
    }
    names[name] = hashed(name, content);
    fs.writeFileSync(path.join(output, names[name]), content);
  }
  let html = await releasedHtml(page);
  html = replaceOnce(html, html.match(/<link rel="icon" href="data:[^"]*">/)[0],
                     '<link rel="icon" href="icon-32.png">\n' +
                     '<link rel="manifest" href="manifest.webmanifest">\n' +
                     '<link rel="apple-touch-icon" href="icon-192.png">');
  html = replaceOnce(html, '<style>', '<meta name="theme-color" content="#000000">\n<style>');
  html = replaceOnce(html, '<script src="xterm.js"', `<script src="${names['xterm.js']}"`);
  html = replaceOnce(html, '<script src="stockgame.js"',
                     `<script src="${names['stockgame.js']}" data-wasm="${names['stockgame.wasm']}"`);
  html = replaceOnce(html, '<script src="page.js"', `<script src="${names['page.js']}"`);
  fs.writeFileSync(path.join(output, 'index.html'), html);
  fs.writeFileSync(path.join(output, 'LICENSES.txt'), licences());
  fs.writeFileSync(path.join(output, 'manifest.webmanifest'), JSON.stringify(MANIFEST, null, 2) + '\n');
  for (const size of [32, 192, 512]) {
    fs.writeFileSync(path.join(output, `icon-${size}.png`), iconPng(size));
  }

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
  console.error(`pages.js: ${error.stack || error}`);
  process.exit(1);
};
if (mode === 'page' && args.length === 1) {
  pageFolder(...args).catch(fail);
} else if (mode === 'single' && args.length === 3) {
  single(...args).catch(fail);
} else if (mode === 'hosted' && args.length === 2) {
  hosted(...args).catch(fail);
} else {
  console.error('usage: node web/build/pages.js page OUT_FOLDER | single PAGE GAME_JS OUT_HTML | ' +
                'hosted PAGE OUT_FOLDER');
  process.exit(2);
}
