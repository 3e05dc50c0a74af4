// The page: a terminal (xterm.js) that shows what the game writes and hands it every key, the
// host the game asks for keys, the clock and its record (src/platform/web/system_platform.cpp,
// src/platform/web/record_file.cpp), and what a page's player expects around them: a terminal
// that fits the window, copy and paste, on-screen keys on a touch screen, a screen reader's
// view, a word when saves can't work here, and a new game at the end. The account line and the
// chart beside the terminal are view.js's. No game logic lives here.
//
// The record is kept in the browser's IndexedDB, in the database "stockgame" of this site, and a
// Web Lock ("stockgame:scores.txt") lets the games of all tabs of the site save in turn. Both need
// a secure context (https, or localhost): elsewhere the game plays, and every save says it could
// not be saved.
'use strict';

(async () => {
  const MAX_COLUMNS = 80;
  const DAY_ROWS = 42;  // a typical day's screen, which the window shows whole where it can
  const MIN_FONT = 12;
  const MAX_FONT = 24;
  const FIRST_FONT = 14;
  // xterm.js's own choice, with Courier New named as fonts name it: a Linux desktop then takes its
  // stand-in (Liberation Mono) before a courier whose line gap leaves two rows fewer.
  const FONT_FAMILY = '"Courier New", courier, monospace';
  const MAX_RECORD_BYTES = 4096;
  const WRITTEN_KEPT = 65536;
  // Output the terminal has been given and not yet shown: past the first bound the game waits,
  // as a terminal's write blocks, until it is down to the second.
  const PENDING_MOST = 256 * 1024;
  const PENDING_RESUME = 64 * 1024;
  const READER_SETTING = 'stockgame.screenReader';
  const END_LINE = '\r\n[The game has ended. Press Enter, or New game, to play again.]\r\n';
  const MOMENT_SAVE = 3;  // an account told after a save (game::Moment in src/game/watcher.hpp)

  const byId = (id) => document.getElementById(id);
  // In the hosted page, the name of the game's WebAssembly carries a hash of its content.
  const wasmName = document.querySelector('script[data-wasm]')?.dataset.wasm;

  function setting(name) {
    try {
      return localStorage.getItem(name);
    } catch (blocked) {
      return null;
    }
  }

  function remember(name, value) {
    try {
      localStorage.setItem(name, value);
    } catch (blocked) {
      // Not remembered where the page may keep nothing.
    }
  }

  // The room for the terminal's cells: its box, less its padding and its scroll bar.
  function room(bar) {
    const box = byId('terminal');
    const style = getComputedStyle(box);
    return {
      width: box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - bar,
      height: box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
    };
  }

  // A line of the terminal's font as the page lays text out, unseen: its cell is a character's
  // advance and the height of its line box, the height a row needs to show its glyphs whole. The
  // canvas's metrics, which xterm.js measures with, leave out a font's line gap, and WebKit rounds
  // them: a row that tall cuts the tops off the glyphs (a 7 reads as /).
  const PROBE_LENGTH = 80;
  const probe = document.createElement('div');
  probe.className = 'probe';
  probe.setAttribute('aria-hidden', 'true');
  probe.style.fontFamily = FONT_FAMILY;
  probe.textContent = 'W'.repeat(PROBE_LENGTH);
  byId('terminal').append(probe);

  // Each size is measured once for each device pixel ratio (a zoom changes it): a measure
  // costs a layout, and a fit asks for the same few sizes again.
  const lines = new Map();
  function lineAt(font) {
    const key = `${font}@${window.devicePixelRatio}`;
    if (!lines.has(key)) {
      probe.style.fontSize = `${font}px`;
      const box = probe.getBoundingClientRect();
      lines.set(key, {width: box.width / PROBE_LENGTH, height: box.height});
    }
    return lines.get(key);
  }

  // The largest font (from MIN_FONT up) at which 80 columns and a typical day fit the room. The
  // terminal then has as many columns (at most 80) and rows as fit at that font; long lines wrap.
  // Lines grow with the font, near enough in proportion for a first guess from a courier's usual
  // cell (0.6 of the font wide, 1.13 high), which the sizes beside it then settle: each size
  // measured costs the page a font of that size (on Linux, a call to the browser for it).
  const GUESSED_CELL = {width: 0.6, height: 1.13};
  function fontFor(space) {
    const fits = (size) => {
      const line = lineAt(size);
      return line.width * MAX_COLUMNS <= space.width && line.height * DAY_ROWS <= space.height;
    };
    const guess = Math.min(space.width / (GUESSED_CELL.width * MAX_COLUMNS),
                           space.height / (GUESSED_CELL.height * DAY_ROWS));
    let size = Math.max(MIN_FONT, Math.min(MAX_FONT, Math.floor(guess)));
    while (size > MIN_FONT && !fits(size)) {
      size -= 1;
    }
    while (size < MAX_FONT && fits(size + 1)) {
      size += 1;
    }
    return size;
  }

  // The height of a row for the font's line box, in whole device pixels.
  const ratio = () => window.devicePixelRatio || 1;
  const rowNeeded = (font) => Math.ceil(lineAt(font).height * ratio() - 0.001);

  // xterm.js makes a row as tall as its own measure of a character, in whole device pixels, times
  // its line height, rounded down: the line height that makes a row of `measured` pixels up to
  // the `needed` ones, half a pixel more keeping the rounding down from falling short.
  const lineHeightFrom = (measured, needed) =>
    (measured > 0 && measured < needed ? (needed + 0.5) / measured : 1);

  // xterm.js's measure of a character's height at `font`, in device pixels: a canvas's font
  // metrics where the browser has them, else a line of text as the probe's.
  function charRow(font) {
    let height = 0;
    try {
      const metrics = new OffscreenCanvas(1, 1).getContext('2d');
      metrics.font = `${font}px ${FONT_FAMILY}`;
      const measured = metrics.measureText('W');
      height = measured.fontBoundingBoxAscent + measured.fontBoundingBoxDescent;
    } catch (unsupported) {
      // measured below
    }
    if (!(height > 0)) {
      probe.style.fontSize = `${font}px`;
      height = probe.offsetHeight;
    }
    return Math.ceil(height * ratio());
  }

  // The width of a scroll bar that takes room, as the terminal's takes it beside its rows.
  function barWidth() {
    const box = document.createElement('div');
    box.style.cssText =
        'position: absolute; visibility: hidden; overflow-y: scroll; width: 50px; height: 50px';
    byId('terminal').append(box);
    const width = box.offsetWidth - box.clientWidth;
    box.remove();
    return width;
  }

  // The terminal is made at the font, line height, columns and rows it will be fitted to, so that
  // it lays out its rows once as it loads; the fit once it is open then finds all as it should be,
  // or mends what was guessed wrong.
  function firstFit() {
    const space = room(barWidth());
    if (!(space.width > 0 && space.height > 0)) {
      return {fontSize: FIRST_FONT, cols: MAX_COLUMNS, rows: DAY_ROWS};
    }
    const font = fontFor(space);
    const needed = rowNeeded(font);
    return {
      fontSize: font,
      lineHeight: lineHeightFrom(charRow(font), needed),
      cols: Math.max(20, Math.min(MAX_COLUMNS, Math.floor(space.width / lineAt(font).width))),
      rows: Math.max(8, Math.floor(space.height / (needed / ratio()))),
    };
  }

  const view = window.stockgameView;
  const reader = byId('reader');
  reader.checked = setting(READER_SETTING) === 'on';

  // The page is set up in a few turns, none of them long, so that it answers while it loads. The
  // terminal stays unseen until it is fitted to its box, so nothing moves once it is seen.
  const aTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

  // On a touch screen the keys under the terminal play; the phone's own keyboard comes up only
  // when asked for (a tap on the terminal, or the keyboard key), not at load.
  const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;
  if (touch) {
    document.documentElement.classList.add('touch');
  }

  // A phone's keyboard may cover the bottom of the window without making the page smaller
  // (Safari does so; Chrome does, but for the viewport's interactive-widget): the page is then
  // fitted to the part still seen, so that the terminal and the keys stay above the keyboard. No
  // keyboard is up as the page loads.
  if (window.visualViewport) {
    // Set only while covered: a change of the root's style makes the whole page's style anew.
    const seen = () => {
      const root = document.documentElement.style;
      if (window.innerHeight - window.visualViewport.height > 1) {
        root.setProperty('--seen', `${window.visualViewport.height}px`);
        window.scrollTo(0, 0);
      } else if (root.getPropertyValue('--seen')) {
        root.removeProperty('--seen');
      }
    };
    window.visualViewport.addEventListener('resize', seen);
  }

  // The focus back to the game, as a panel closes or a new game starts: the terminal takes the
  // keys, except on a touch screen, where its box takes the focus so that the phone's keyboard
  // does not come up with it (the keys under the game play it).
  function focusGame() {
    if (touch) {
      byId('terminal').focus();
    } else {
      term.focus();
    }
  }

  // The account line and the chart go to their places first: the terminal's box is then as it
  // will stay, for the font chosen for it.
  view.init({focusGame});

  // The record's database opens while the terminal is set up, rather than after it: the game
  // starts once it knows whether saves can work.
  const STORE = 'files';
  let database = null;
  const savesChecked = whySavesFail();

  const term = new Terminal({
    ...firstFit(),
    fontFamily: FONT_FAMILY,
    convertEol: true,
    scrollback: 1000,
    screenReaderMode: reader.checked,
  });
  // For tests of the page, this one's and others': the terminal, whether the game has ended, the
  // first bytes the game wrote (one character a byte), and a promise of the next time the game
  // waits for keys with none left to read.
  window.stockgame = {
    term,
    ended: false,
    written: '',
    waiting: () => new Promise((tell) => waitWatchers.push(tell)),
  };

  await aTurn();
  term.open(byId('terminal'));
  await aTurn();

  reader.addEventListener('change', () => {
    term.options.screenReaderMode = reader.checked;
    remember(READER_SETTING, reader.checked ? 'on' : 'off');
  });

  // A cell as xterm.js has laid out its rows.
  function laidOutCell() {
    const screen = term.element.querySelector('.xterm-screen');
    const box = screen ? screen.getBoundingClientRect() : {width: 0, height: 0};
    return {width: box.width / term.cols, height: box.height / term.rows};
  }

  // Each row as tall as the font's line box, in whole device pixels: xterm.js makes a row as tall
  // as its own measure of the font, times its line height, which is set to make up the rest.
  function wholeRows(font) {
    const needed = rowNeeded(font);
    const row = () => Math.round(laidOutCell().height * ratio());
    if (row() === needed) {
      return;  // as made, or as the last fit left it
    }
    term.options.lineHeight = 1;
    term.options.lineHeight = lineHeightFrom(row(), needed);
  }

  // The terminal's scroll bar stands beside its last column, never over it: the terminal is as
  // wide as its columns and the bar together. A bar that only shows over the text while it
  // scrolls (a phone's) takes no room.
  function scrollBarWidth() {
    const viewport = term.element.querySelector('.xterm-viewport');
    return viewport ? viewport.offsetWidth - viewport.clientWidth : 0;
  }

  function fit() {
    const bar = scrollBarWidth();
    term.element.style.paddingRight = `${bar}px`;
    const space = room(bar);
    if (space.width <= 0 || space.height <= 0) {
      return;
    }
    const font = fontFor(space);
    term.options.fontSize = font;
    wholeRows(font);
    const cell = laidOutCell();
    if (!(cell.width > 0 && cell.height > 0)) {
      return;
    }
    const cols = Math.max(20, Math.min(MAX_COLUMNS, Math.floor(space.width / cell.width)));
    const rows = Math.max(8, Math.floor(space.height / cell.height));
    if (cols !== term.cols || rows !== term.rows) {
      term.resize(cols, rows);
    }
  }
  new ResizeObserver(() => fit()).observe(byId('terminal'));
  fit();
  byId('terminal').classList.add('fitted');
  if (!touch) {
    term.focus();  // once it is seen: what is unseen takes no focus
  }
  await aTurn();

  for (const button of byId('keys').querySelectorAll('button[data-keys]')) {
    // Pressed without taking the focus, so the phone's keyboard stays as it is.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => term.input(button.dataset.keys));
  }

  // The phone's own keyboard, for a name: up while the terminal has the focus, down when it has
  // not. The key says which.
  const keyboardKey = byId('keyboard-key');
  keyboardKey.addEventListener('pointerdown', (event) => event.preventDefault());
  keyboardKey.addEventListener('click', () => {
    if (term.textarea && document.activeElement === term.textarea) {
      term.blur();
    } else {
      term.focus();
    }
  });
  const showKeyboardState = () => keyboardKey.setAttribute(
      'aria-pressed', String(!!term.textarea && document.activeElement === term.textarea));
  term.textarea.addEventListener('focus', showKeyboardState);
  term.textarea.addEventListener('blur', showKeyboardState);

  // Copy and paste as on any page: with text selected, Ctrl+C (Cmd+C) copies it; Ctrl+V (Cmd+V)
  // is left to the browser, whose paste xterm.js hands on as typed keys. Ctrl+C with nothing
  // selected stays the terminal's interrupt.
  //
  // Tab and Shift+Tab move the focus, as on any page, out of the terminal and back: the game never
  // needs a tab (a space separates words as well), and a terminal that kept them would trap the
  // keyboard in it.
  term.attachCustomKeyEventHandler((event) => {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      return false;
    }
    if (event.type !== 'keydown' || !(event.ctrlKey || event.metaKey) || event.altKey) {
      return true;
    }
    const key = event.key.toLowerCase();
    if (key === 'c' && term.hasSelection()) {
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(term.getSelection()).catch(() => {});
      }
      return false;  // and the browser's own copy, which xterm.js fills with the selection
    }
    if (key === 'v') {
      return false;
    }
    // Ctrl and a letter is read from the letter, not from the key's code, which xterm.js goes by:
    // Safari on an iPad gives Ctrl+C from a hardware keyboard the code of Enter (13).
    if (event.ctrlKey && !event.metaKey && !event.shiftKey && /^[a-z]$/.test(key) &&
        event.keyCode !== key.toUpperCase().charCodeAt(0)) {
      event.preventDefault();
      term.input(String.fromCharCode(key.charCodeAt(0) - 96));
      return false;
    }
    return true;
  });

  // A printable key that comes with neither a keypress nor an input event (Safari does so with
  // Shift on some layouts and input methods) never reaches the game through xterm.js, which waits
  // for one of them: the key itself is handed on when it is let go, if nothing came of it by then.
  // Should its input event come later still, that is dropped, so the key counts once. Listened to
  // on the way down to xterm.js's own text box, so before xterm.js.
  let unanswered = null;  // the last printable key pressed: {key, code, handedOn}
  term.element.addEventListener('keydown', (event) => {
    const printable = [...event.key].length === 1 && event.key >= ' ' && event.key !== '\x7f';
    unanswered = printable && !event.ctrlKey && !event.metaKey && !event.altKey &&
        !event.isComposing ? {key: event.key, code: event.code, handedOn: false} : null;
  }, true);
  term.element.addEventListener('compositionstart', () => {
    unanswered = null;  // an input method's: its text comes at its end
  }, true);
  term.element.addEventListener('keyup', (event) => {
    if (unanswered && !unanswered.handedOn && event.code === unanswered.code) {
      unanswered.handedOn = true;
      typed(unanswered.key);
    }
  }, true);
  term.element.addEventListener('input', (event) => {
    if (unanswered && unanswered.handedOn && event.data === unanswered.key) {
      unanswered = null;
      event.stopPropagation();
    }
  }, true);

  // What a screen reader hears: the text the game writes between two waits for keys, as one
  // entry of a log, once the game waits. Text with no line end is the echo of keys typed, which
  // the screen reader has read out already. xterm.js's own screen-reader mode, where the player
  // turns it on, reads instead.
  const SPOKEN_ENTRIES = 8;
  const SPOKEN_LINES = 40;
  const UNSPOKEN_KEPT = 16384;

  function hear(current, bytes) {
    current.unspoken += current.decoder.decode(bytes, {stream: true});
    if (current.unspoken.length > UNSPOKEN_KEPT) {
      current.unspoken = current.unspoken.slice(-UNSPOKEN_KEPT);
    }
  }

  // The text as it stands once each erase ("\b \b", a Backspace's echo) has taken back the
  // character before it, in one pass; an erase of what an earlier entry held takes nothing, and
  // no other control character is read.
  function erased(text) {
    const kept = [];
    for (let at = 0; at < text.length; at += 1) {
      if (text.startsWith('\b \b', at)) {
        if (kept.length > 0 && kept[kept.length - 1] !== '\n') {
          kept.pop();
        }
        at += 2;
      } else if (text[at] >= ' ' || text[at] === '\n' || text[at] === '\t') {
        kept.push(text[at]);
      }
    }
    return kept.join('');
  }

  function speak(current) {
    // Escape sequences (the clear) and what backspaces took back are not read.
    const text = erased(current.unspoken.replace(/\x1b\[[0-9;?]*[ -/]*[@-~]/g, ''));
    current.unspoken = '';
    if (!text.includes('\n') || term.options.screenReaderMode) {
      return;
    }
    const log = byId('spoken');
    const entry = document.createElement('p');
    entry.textContent = text.split('\n').slice(-SPOKEN_LINES).join('\n').trim();
    log.append(entry);
    while (log.childElementCount > SPOKEN_ENTRIES) {
      log.firstElementChild.remove();
    }
  }

  // The game under way, and everything that belongs to it alone.
  let game = null;
  const waitWatchers = [];
  function tellWaitWatchers() {
    for (const tell of waitWatchers.splice(0)) {
      tell();
    }
  }
  const encoder = new TextEncoder();

  function typed(data) {
    if (!game) {
      return;  // typed before the game has loaded
    }
    if (game.ended) {
      if (data.includes('\r')) {
        newGame();
      }
      return;
    }
    if (game.pasting) {
      game.behind.push(data);  // after the paste, as a terminal takes keys typed during one
      return;
    }
    give(game, data);
  }

  function give(current, data) {
    current.typed.push(encoder.encode(data));
    if (current.keyWaiter) {
      const wake = current.keyWaiter;
      current.keyWaiter = null;
      wake();
    }
  }
  term.onData((data) => {
    if (unanswered && !unanswered.handedOn) {
      unanswered = null;  // xterm.js answered the key
    }
    typed(data);
  });

  // A turn of the page's own: what is queued behind the current task runs first (input, drawing).
  const turns = new MessageChannel();
  const turnWaiters = [];
  turns.port1.onmessage = () => turnWaiters.shift()();
  function nextTurn() {
    return new Promise((resolve) => {
      turnWaiters.push(resolve);
      turns.port2.postMessage(null);
    });
  }

  // A paste is handed on as xterm.js would hand it on (a line end as Enter), but a slice at a
  // time, each in a turn of its own, so that no paste however long holds the page; and the
  // browser is kept from also putting the text into the terminal's hidden text box, which costs it
  // seconds for a long one. Keys typed and pastes made meanwhile wait behind it, in their order.
  const PASTE_SLICE = 64 * 1024;
  term.element.addEventListener('paste', (event) => {
    // A paste event that carries no clipboard is a script's (an audit's probe of the text box,
    // which a page that cancels every paste fails): nothing to hand on, and nothing to cancel.
    if (!event.clipboardData) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    const text = event.clipboardData.getData('text/plain');
    if (!game || game.ended) {
      typed(text.replace(/\r?\n/g, '\r'));
    } else if (game.pasting) {
      game.behind.push({pasted: text});
    } else {
      handOn(game, text);
    }
  }, true);

  async function handOn(current, text) {
    current.pasting = true;
    // The browser's own reading of a long paste is this turn's work already: the slices come after.
    await nextTurn();
    for (let next = {pasted: text}; next && game === current; next = current.behind.shift()) {
      if (typeof next === 'string') {
        give(current, next);
        continue;
      }
      const pasted = next.pasted;
      for (let at = 0; at < pasted.length && game === current;) {
        let end = Math.min(pasted.length, at + PASTE_SLICE);
        end += pasted[end - 1] === '\r' && pasted[end] === '\n' ? 1 : 0;  // a line end stays whole
        give(current, pasted.slice(at, end).replace(/\r?\n/g, '\r'));
        at = end;
        await nextTurn();
      }
    }
    current.pasting = false;
    if (current.keyWaiter) {
      tellWaitWatchers();  // the game read the paste's last slice and waits for more
    }
  }

  function takeKeys(current, max) {
    const typed = current.typed;
    let size = 0;
    for (const chunk of typed) {
      size += chunk.length;
    }
    const bytes = new Uint8Array(Math.min(size, max));
    let at = 0;
    while (at < bytes.length) {
      const chunk = typed[0];
      const n = Math.min(chunk.length, bytes.length - at);
      bytes.set(chunk.subarray(0, n), at);
      at += n;
      if (n === chunk.length) {
        typed.shift();
      } else {
        typed[0] = chunk.subarray(n);
      }
    }
    return bytes;
  }

  // The record: bytes in IndexedDB under the record's name, in the database opened as the page
  // starts (`database`, above).
  function openDatabase() {
    if (!database) {
      database = new Promise((resolve, reject) => {
        if (!window.isSecureContext || !window.indexedDB) {
          reject(new Error('no storage here'));
          return;
        }
        const request = indexedDB.open('stockgame', 1);
        request.onupgradeneeded = () => request.result.createObjectStore(STORE);
        request.onsuccess = () => {
          const opened = request.result;
          opened.onversionchange = () => opened.close();
          resolve(opened);
        };
        request.onerror = () => reject(request.error);
        request.onblocked = () => reject(new Error('storage blocked'));
      });
      database.catch(() => {
        database = null;  // tried again at the next read or save
      });
    }
    return database;
  }

  function transaction(mode, work) {
    return openDatabase().then((opened) => new Promise((resolve, reject) => {
      const done = opened.transaction(STORE, mode);
      const request = work(done.objectStore(STORE));
      done.oncomplete = () => resolve(request.result);
      done.onerror = () => reject(done.error);
      done.onabort = () => reject(done.error || new Error('aborted'));
    }));
  }

  // Why a save can't work here, or nothing when it can.
  async function whySavesFail() {
    if (!window.isSecureContext) {
      return 'this page is not served over https';
    }
    if (!window.indexedDB || !navigator.locks) {
      return 'this browser gives the page no storage';
    }
    try {
      await openDatabase();
      return null;
    } catch (error) {
      return 'this browser keeps the page from storing data';
    }
  }

  const held = new Map();  // lock number: the function that lets the lock go
  let lastLock = 0;

  const record = {
    async read(name) {
      try {
        const found = await transaction('readonly', (store) => store.get(name));
        if (found === undefined) {
          return 'absent';
        }
        return found instanceof Uint8Array ? found.slice(0, MAX_RECORD_BYTES) : 'unreadable';
      } catch (error) {
        return 'unreadable';
      }
    },

    // Waits for the lock while another tab's game holds it.
    lock(name) {
      if (!window.isSecureContext || !navigator.locks) {
        return Promise.resolve(0);
      }
      return new Promise((granted) => {
        navigator.locks.request('stockgame:' + name, () => new Promise((letGo) => {
          lastLock += 1;
          held.set(lastLock, letGo);
          granted(lastLock);
        })).catch(() => granted(0));
      });
    },

    unlock(lock) {
      const letGo = held.get(lock);
      held.delete(lock);
      if (letGo) {
        letGo();
      }
    },

    // One put in one transaction: the record is replaced whole, or not at all.
    async write(name, bytes) {
      try {
        await transaction('readwrite', (store) => store.put(bytes, name));
        return true;
      } catch (error) {
        return false;
      }
    },
  };

  // However a game ends, by its own end, a failed write, an abort, a trap or an error in the
  // page, the player is told, and may start another.
  function end(current, why) {
    if (current.ended) {
      return;
    }
    current.ended = true;
    if (why) {
      console.error('stockgame:', why);
    }
    current.keyWaiter = null;  // never woken: that game is over
    window.stockgame.ended = true;
    term.write(END_LINE);
    hear(current, encoder.encode(END_LINE));
    speak(current);
    byId('end').hidden = false;
  }

  // The host of one game: its calls act on that game alone, whatever game comes after it.
  function hostFor(current) {
    return {
      interactive: true,

      // True when the game should wait (drain) before it writes more.
      write(bytes) {
        if (current.ended) {
          return false;
        }
        if (window.stockgame.written.length < WRITTEN_KEPT) {
          window.stockgame.written += String.fromCharCode(...bytes.subarray(0, WRITTEN_KEPT));
        }
        hear(current, bytes);
        current.pending += bytes.length;
        term.write(bytes, () => {
          current.pending -= bytes.length;
          if (current.pending <= PENDING_RESUME && current.drained) {
            const wake = current.drained;
            current.drained = null;
            wake();
          }
        });
        return current.pending > PENDING_MOST;
      },

      drain() {
        if (current.pending <= PENDING_RESUME) {
          return Promise.resolve();
        }
        return new Promise((wake) => {
          current.drained = wake;
        });
      },

      fail(line) {
        console.error(line);
      },

      async read(max, wait) {
        if (current.typed.length === 0) {
          if (!wait) {
            return new Uint8Array(0);
          }
          speak(current);
          const waiting = new Promise((wake) => {
            current.keyWaiter = wake;
          });
          if (!current.pasting) {
            tellWaitWatchers();
          }
          await waiting;
        }
        return takeKeys(current, max);
      },

      // A test of the page may stand the clock still, for days it knows in advance.
      now() {
        const clock = window.stockgame.clock;
        return (clock ? clock() : Date.now()) % 4294967296;
      },

      cleared() {
        current.cleared = true;
      },

      end() {
        end(current);
      },

      record,

      // What the game tells the account line and the chart; a game that is over tells nothing.
      view: {
        stocks(names) {
          if (!current.ended) {
            view.stocks(names);
          }
        },
        account(figures) {
          if (!current.ended) {
            view.account(figures);
            // The name is taken: the phone's keyboard, brought up for it, goes down.
            if (touch && figures[0] === MOMENT_SAVE && document.activeElement === term.textarea) {
              term.blur();
            }
          }
        },
        notice() {
          if (!current.ended) {
            view.notice();
          }
        },
        record(now) {
          if (!current.ended) {
            view.record(now);
          }
        },
      },
    };
  }

  function newGame() {
    byId('end').hidden = true;
    term.reset();
    view.reset();
    const current = {
      typed: [],
      keyWaiter: null,
      pending: 0,
      drained: null,
      cleared: false,  // a pause has ended: leaving the page loses a game
      ended: false,
      decoder: new TextDecoder(),
      unspoken: '',
      pasting: false,  // a paste's slices are being handed on
      behind: [],      // what came meanwhile, in order: keys typed, and {pasted} for a paste
    };
    game = current;
    window.stockgame.ended = false;
    window.stockgame.written = '';
    createStockgame({
      host: hostFor(current),
      locateFile: (name) => (name.endsWith('.wasm') && wasmName ? wasmName : name),
      print: (text) => console.log(text),
      printErr: (text) => console.error(text),
      onExit: (code) => end(current, code === 0 ? null : `exit status ${code}`),
      onAbort: (what) => end(current, `aborted: ${what}`),
    }).catch((error) => end(current, error));
  }

  // An error nobody caught may have stopped the game's code halfway: the game is over.
  window.addEventListener('error', (event) => {
    if (game) {
      end(game, event.error || event.message);
    }
  });
  window.addEventListener('unhandledrejection', (event) => {
    if (game) {
      end(game, event.reason);
    }
  });

  window.addEventListener('beforeunload', (event) => {
    if (game && game.cleared && !game.ended) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  function startAgain() {
    view.closeHelp();
    newGame();
    focusGame();
  }
  byId('new-game').addEventListener('click', startAgain);

  // A new game at any time, asked first while a game is under way: it would be lost.
  const askNewGame = byId('new-game-dialog');
  byId('new-game-any').addEventListener('click', () => {
    if (!game || game.ended || !game.cleared) {
      startAgain();
    } else if (typeof askNewGame.showModal === 'function') {
      askNewGame.returnValue = '';
      askNewGame.showModal();
    } else if (window.confirm(byId('new-game-question').textContent)) {
      throwAway();
    }
  });
  askNewGame.addEventListener('close', () => {
    if (askNewGame.returnValue === 'end') {
      throwAway();
    }
  });
  function throwAway() {
    if (game) {
      game.ended = true;  // its host's calls from now on do nothing
      game.keyWaiter = null;
    }
    startAgain();
  }

  // The hosted page keeps itself for play with no network (web/package.js), from the time the
  // game first waits for keys: the worker's install fetches every file again (from the cache by
  // then) and would otherwise take the processor from the start.
  if (document.querySelector('link[rel="manifest"]') && 'serviceWorker' in navigator) {
    window.stockgame.waiting().then(() => navigator.serviceWorker.register('sw.js'))
        .catch((error) => console.warn('stockgame: the page will not play offline:', error));
  }

  savesChecked.then((why) => {
    if (why) {
      const notice = byId('notice');
      notice.textContent = `High scores can't be saved here: ${why}. The game plays all the same.`;
      notice.hidden = false;
    }
    newGame();
  });
})().catch((error) => console.error('stockgame: the page could not start:', error));
