// What a screen reader hears: the text the game writes between two waits for keys, as one entry
// of a log, once the game waits. Text with no line end is the echo of keys typed, which the screen
// reader has read out already. xterm.js's own screen-reader mode, where the player turns it on
// (the how-to's box, remembered in this browser), reads the screen row by row instead.

import {byId} from './dom.js';

const SPOKEN_ENTRIES = 8;
const SPOKEN_LINES = 40;
const UNSPOKEN_KEPT = 16384;
const READER_SETTING = 'stockgame.screenReader';

/** The how-to's box: whether the player reads the screen row by row. */
const readerBox = () => /** @type {HTMLInputElement} */ (byId('reader'));

/**
 * Whether the player last chose xterm.js's own screen-reader mode, in this browser; the how-to's
 * box is ticked to say so.
 */
export function rowByRow() {
  let chosen = null;
  try {
    chosen = localStorage.getItem(READER_SETTING);
  } catch (blocked) {
    // Not remembered where the page may keep nothing.
  }
  readerBox().checked = chosen === 'on';
  return readerBox().checked;
}

/**
 * The box turns the terminal's own mode on and off, and the choice is remembered.
 * @param {Terminal} term
 */
export function connectReaderBox(term) {
  readerBox().addEventListener('change', () => {
    term.options.screenReaderMode = readerBox().checked;
    try {
      localStorage.setItem(READER_SETTING, readerBox().checked ? 'on' : 'off');
    } catch (blocked) {
      // Not remembered where the page may keep nothing.
    }
  });
}

/**
 * The text as it stands once each erase ("\b \b", a Backspace's echo) has taken back the
 * character before it, in one pass; an erase of what an earlier entry held takes nothing, and no
 * other control character is read.
 * @param {string} text
 */
export function erased(text) {
  /** @type {string[]} */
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

/**
 * The log of one game: what it writes is heard, and spoken as the game waits.
 * @param {Terminal} term
 */
export function spokenLog(term) {
  const decoder = new TextDecoder();
  let unspoken = '';
  return {
    /** @param {Uint8Array} bytes */
    hear(bytes) {
      unspoken += decoder.decode(bytes, {stream: true});
      if (unspoken.length > UNSPOKEN_KEPT) {
        unspoken = unspoken.slice(-UNSPOKEN_KEPT);
      }
    },

    speak() {
      // Escape sequences (the clear) and what backspaces took back are not read.
      const text = erased(unspoken.replace(/\x1b\[[0-9;?]*[ -/]*[@-~]/g, ''));
      unspoken = '';
      if (!text.includes('\n') || term.options.screenReaderMode) {
        return;
      }
      const log = byId('spoken');
      const entry = document.createElement('p');
      entry.textContent = text.split('\n').slice(-SPOKEN_LINES).join('\n').trim();
      log.append(entry);
      while (log.childElementCount > SPOKEN_ENTRIES) {
        log.firstElementChild?.remove();
      }
    },
  };
}
