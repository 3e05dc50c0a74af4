// The game under way: each game a fresh instance of the game's WebAssembly (createStockgame,
// the glue stockgame.js), with a host of its own (host.js), its keys (input.js) and its log
// (spoken.js); however it ends, the player is told, and may start another.

import {byId} from './dom.js';
import {hostFor} from './host.js';
import {asTyped, keysOf} from './input.js';
import {record} from './record.js';
import {spokenLog} from './spoken.js';
import {instantiateWasm} from './wasm.js';

const END_LINE = '\r\n[The game has ended. Press Enter, or New game, to play again.]\r\n';
const WRITTEN_KEPT = 65536;

/**
 * What tests of the page, this one's and others', see of it: the terminal, whether the game has
 * ended, the first bytes the game wrote (one character a byte), a promise of the next time the
 * game waits for keys with none left to read, and a clock a test may stand still.
 * @typedef {object} Seam
 * @property {Terminal} term
 * @property {boolean} ended
 * @property {string} written
 * @property {() => Promise<void>} waiting
 * @property {(() => number) | undefined} [clock]
 */

/**
 * The games played in `term`, one after another, each told to `view`.
 * @param {Terminal} term
 * @param {import('./host.js').View & {reset: () => void}} view
 */
export function gamesIn(term, view) {
  /** @type {import('./host.js').Game | null} */
  let game = null;
  /** @type {(() => void)[]} */
  const waitWatchers = [];
  /** @type {Seam} */
  const seam = {
    term,
    ended: false,
    written: '',
    waiting: () => new Promise((tell) => waitWatchers.push(() => tell(undefined))),
  };
  /** @type {{stockgame?: Seam}} */ (window).stockgame = seam;

  const idle = () => {
    for (const tell of waitWatchers.splice(0)) {
      tell();
    }
  };

  /**
   * However a game ends, by its own end, a failed write, an abort, a trap or an error in the page.
   * @param {import('./host.js').Game} current
   * @param {unknown} [why]
   */
  function end(current, why) {
    if (current.ended) {
      return;
    }
    current.ended = true;
    if (why) {
      console.error('stockgame:', why);
    }
    current.keys.close();  // never woken: that game is over
    seam.ended = true;
    term.write(END_LINE);
    current.log.hear(new TextEncoder().encode(END_LINE));
    current.log.speak();
    byId('end').hidden = false;
  }

  /** @param {Uint8Array} bytes */
  function written(bytes) {
    if (seam.written.length < WRITTEN_KEPT) {
      seam.written += String.fromCharCode(...bytes.subarray(0, WRITTEN_KEPT));
    }
  }

  function newGame() {
    byId('end').hidden = true;
    if (game) {
      // The last game's screen and account gone: the first game finds both fresh, and a reset
      // would only draw the empty terminal again.
      term.reset();
      view.reset();
    }
    /** @type {import('./host.js').Game} */
    const current = {
      ended: false,
      cleared: false,
      keys: keysOf({idle, live: () => game === current}),
      log: spokenLog(term),
    };
    game = current;
    seam.ended = false;
    seam.written = '';
    const host = hostFor(current, {
      term, view, record, written,
      clock: () => (seam.clock ? seam.clock() : Date.now()),
      end: () => end(current),
    });
    createStockgame({
      host,
      instantiateWasm: instantiateWasm((error) => end(current, error)),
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

  /**
   * Keys typed: to the game, once it has loaded; at the end, Enter starts another.
   * @param {string} data
   */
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
    game.keys.type(data);
  }

  return {
    newGame,
    typed,

    /** A paste, handed on in slices. @param {string} text */
    paste(text) {
      if (!game || game.ended) {
        typed(asTyped(text));
      } else {
        game.keys.paste(text);
      }
    },

    /** Whether a game is under way, past its welcome: leaving it loses it. */
    underWay: () => !!game && game.cleared && !game.ended,

    /** The game under way ends here, and its host's calls from now on do nothing. */
    throwAway() {
      if (game) {
        game.ended = true;
        game.keys.close();
      }
    },

    /** The next time the game waits for keys with none left to read. */
    waiting: seam.waiting,
  };
}
