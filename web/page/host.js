// The host of one game: what the game's own code asks of the page (src/platform/web/
// system_platform.cpp, record_file.cpp and watcher.cpp call these, at Module.host). Its calls act
// on that game alone, whatever game comes after it; a game that is over writes and tells nothing.

import {nameTaken} from './touch.js';

// Output the terminal has been given and not yet shown: past the first bound the game waits, as a
// terminal's write blocks, until it is down to the second.
const PENDING_MOST = 256 * 1024;
const PENDING_RESUME = 64 * 1024;
const MOMENT_SAVE = 3;  // an account told after a save (game::Moment in src/game/watcher.hpp)

/**
 * One game, as its host and the page see it.
 * @typedef {object} Game
 * @property {boolean} ended  over: its host's calls do nothing, and it takes no keys
 * @property {boolean} cleared  a pause has ended: leaving the page loses the game
 * @property {ReturnType<typeof import('./input.js').keysOf>} keys
 * @property {ReturnType<typeof import('./spoken.js').spokenLog>} log
 */

/**
 * What the host tells beside the game's screen: the account line and the chart (view/view.js).
 * @typedef {object} View
 * @property {(names: string[]) => void} stocks
 * @property {(figures: number[]) => void} account
 * @property {() => void} notice
 * @property {(now: {score: number, name: string, days: number}) => void} record
 */

/**
 * @param {Game} game
 * @param {object} page
 * @param {Terminal} page.term
 * @param {View} page.view
 * @param {typeof import('./record.js').record} page.record
 * @param {(bytes: Uint8Array) => void} page.written  told each write, for tests of the page
 * @param {() => number} page.clock  the time, in ms
 * @param {() => void} page.end  the game has ended
 */
export function hostFor(game, {term, view, record, written, clock, end}) {
  let pending = 0;
  /** @type {(() => void) | null} */
  let drained = null;

  return {
    interactive: true,

    /**
     * True when the game should wait (drain) before it writes more.
     * @param {Uint8Array} bytes
     */
    write(bytes) {
      if (game.ended) {
        return false;
      }
      written(bytes);
      game.log.hear(bytes);
      pending += bytes.length;
      term.write(bytes, () => {
        pending -= bytes.length;
        if (pending <= PENDING_RESUME && drained) {
          const wake = drained;
          drained = null;
          wake();
        }
      });
      return pending > PENDING_MOST;
    },

    /** @returns {Promise<void>} */
    drain() {
      if (pending <= PENDING_RESUME) {
        return Promise.resolve();
      }
      return new Promise((wake) => {
        drained = () => wake();
      });
    },

    /** @param {string} line */
    fail(line) {
      console.error(line);
    },

    /**
     * Up to `max` bytes typed; with `wait`, once there are any, the screen's new text spoken first.
     * @param {number} max
     * @param {boolean} wait
     */
    async read(max, wait) {
      if (!game.keys.any()) {
        if (!wait) {
          return new Uint8Array(0);
        }
        game.log.speak();
        await game.keys.wait();
      }
      return game.keys.take(max);
    },

    now() {
      return clock() % 4294967296;
    },

    cleared() {
      game.cleared = true;
    },

    end,

    record,

    view: {
      /** @param {string[]} names */
      stocks(names) {
        if (!game.ended) {
          view.stocks(names);
        }
      },
      /** @param {number[]} figures */
      account(figures) {
        if (!game.ended) {
          view.account(figures);
          if (figures[0] === MOMENT_SAVE) {
            nameTaken(term);
          }
        }
      },
      notice() {
        if (!game.ended) {
          view.notice();
        }
      },
      /** @param {{score: number, name: string, days: number}} now */
      record(now) {
        if (!game.ended) {
          view.record(now);
        }
      },
    },
  };
}
