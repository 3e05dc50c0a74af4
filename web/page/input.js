// The keys of one game, as a terminal queues them for a program: typed keys and pastes in the
// order they came, read by the game as bytes, a number at a time.
//
// A paste is handed on as xterm.js would hand it on (a line end as Enter), but a slice at a time,
// each in a turn of its own, so that no paste however long holds the page. Keys typed and pastes
// made meanwhile wait behind it, in their order, as a terminal takes keys typed during one.

const PASTE_SLICE = 64 * 1024;

// A turn of the page's own: what is queued behind the current task runs first (input, drawing).
const turns = new MessageChannel();
/** @type {(() => void)[]} */
const turnWaiters = [];
turns.port1.onmessage = () => turnWaiters.shift()?.();
/** @returns {Promise<void>} */
function nextTurn() {
  return new Promise((resolve) => {
    turnWaiters.push(resolve);
    turns.port2.postMessage(null);
  });
}

/**
 * Text as the keys that type it: a line end is Enter.
 * @param {string} text
 */
export const asTyped = (text) => text.replace(/\r?\n/g, '\r');

/**
 * The queue of one game's keys. `idle` is told each time the game waits for keys with none left
 * to read and no paste going in; `live` says whether the game still takes keys.
 * @param {{idle: () => void, live: () => boolean}} game
 */
export function keysOf(game) {
  const encoder = new TextEncoder();
  /** @type {Uint8Array[]} */
  const typed = [];
  /** @type {(() => void) | null} */
  let waiter = null;  // the game, waiting for keys
  let pasting = false;  // a paste's slices are being handed on
  /** @type {(string | {pasted: string})[]} */
  const behind = [];  // what came meanwhile, in order: keys typed, and {pasted} for a paste

  /** @param {string} data */
  function give(data) {
    typed.push(encoder.encode(data));
    if (waiter) {
      const wake = waiter;
      waiter = null;
      wake();
    }
  }

  /** @param {string} text */
  async function handOn(text) {
    pasting = true;
    // The browser's own reading of a long paste is this turn's work already: the slices come after.
    await nextTurn();
    for (let next = /** @type {string | {pasted: string} | undefined} */ ({pasted: text});
      next && game.live(); next = behind.shift()) {
      if (typeof next === 'string') {
        give(next);
        continue;
      }
      const pasted = next.pasted;
      for (let at = 0; at < pasted.length && game.live();) {
        let end = Math.min(pasted.length, at + PASTE_SLICE);
        end += pasted[end - 1] === '\r' && pasted[end] === '\n' ? 1 : 0;  // a line end stays whole
        give(asTyped(pasted.slice(at, end)));
        at = end;
        await nextTurn();
      }
    }
    pasting = false;
    if (waiter) {
      game.idle();  // the game read the paste's last slice and waits for more
    }
  }

  return {
    /** Keys typed: after the paste going in, if one is. @param {string} data */
    type(data) {
      if (pasting) {
        behind.push(data);
      } else {
        give(data);
      }
    },

    /** A paste, after the one going in, if one is. @param {string} text */
    paste(text) {
      if (pasting) {
        behind.push({pasted: text});
      } else {
        handOn(text);
      }
    },

    /** Whether a key waits to be read. */
    any: () => typed.length > 0,

    /** Until a key comes; the game is idle then, unless a paste is still going in. */
    async wait() {
      const waiting = new Promise((wake) => {
        waiter = () => wake(undefined);
      });
      if (!pasting) {
        game.idle();
      }
      await waiting;
    },

    /** No key will wake the game again: it is over. */
    close() {
      waiter = null;
    },

    /** Up to `max` bytes of what was typed, in order. @param {number} max */
    take(max) {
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
    },
  };
}
