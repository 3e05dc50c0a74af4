// Beside the terminal: the account line, always in view, and a chart of the days played, with a
// table of the last days for those who don't see the chart. Every figure is the game's own: the
// game tells them (src/platform/web/watcher.cpp) as each day's menu opens and after each command,
// through its host (page/host.js), and this only shows them.

import {byId} from '../page/dom.js';
import {showAccount, showDay, showRecord} from './account.js';
import {chartIn} from './chart.js';
import {accountOf, setText} from './figures.js';
import {panelsIn} from './panels.js';
import {fillTable} from './table.js';

/** @type {string[]} */
let names = [];
/** @type {import('./figures.js').Account[]} */
let days = [];  // one entry a day played: the last account told that day
/** @type {import('./account.js').Record | null} */
let record = null;  // as the game last read or stored it
let stale = true;  // the chart does not show what `days` holds
let pending = false;  // a frame is asked for, to draw it in
let noticed = false;  // the game's notice of a new high score stands
let asTable = false;  // the table is shown in the drawing's place
/** @type {ReturnType<typeof panelsIn> | null} */
let panels = null;
/** @type {ReturnType<typeof chartIn> | null} */
let draw = null;

const chosenStock = () => /** @type {HTMLSelectElement} */ (byId('chart-stock')).value;

// Draws once however many accounts came since, and only where the chart is shown (a chart opened
// later is drawn then): at the next frame, but no more often than a few times a second, since
// days can come far faster than a chart need change.
const DRAWN_AT_MOST_EVERY = 200;  // ms
let drawnAt = -Infinity;

function redraw() {
  stale = true;
  if (pending || !panels?.chartShown()) {
    return;
  }
  pending = true;
  setTimeout(() => requestAnimationFrame(() => {
    pending = false;
    if (stale && panels?.chartShown() && draw) {
      stale = false;
      drawnAt = performance.now();
      draw(days, names, chosenStock());
      if (asTable) {
        fillTable(days, names);
      }
    }
  }), Math.max(0, drawnAt + DRAWN_AT_MOST_EVERY - performance.now()));
}

/**
 * The table in the drawing's place, or the drawing in the table's.
 * @param {boolean} shown
 */
function showTable(shown) {
  asTable = shown;
  byId('chart-drawing').hidden = shown;
  byId('chart-table-box').hidden = !shown;
  setText(byId('chart-view'), shown ? 'As a chart' : 'As a table');
  if (shown) {
    fillTable(days, names);
  }
  redraw();
}

export const view = {
  /** @param {{focusGame: () => void}} options */
  init({focusGame}) {
    draw = chartIn();
    panels = panelsIn({redraw, focusGame});
    byId('chart-stock').addEventListener('change', redraw);
    byId('chart-view').addEventListener('click', () => showTable(!asTable));
    // A drawing given another size (a window resized, a zoom) is drawn again at its new size.
    new ResizeObserver(() => {
      if (days.length > 0) {
        redraw();
      }
    }).observe(byId('chart-svg'));
    panels.place();
  },

  // The how-to, closed where it opened over the game (for the game that starts).
  closeHelp() {
    panels?.closeHelp();
  },

  /** The stocks' names, in the order the game numbers them. @param {string[]} list */
  stocks(list) {
    names = list;
    byId('chart-stock').replaceChildren(
        new Option('every stock', 'all'),
        ...list.map((name, slot) => new Option(`${slot + 1}.${name}`, String(slot))));
  },

  /** @param {number[]} figures */
  account(figures) {
    const now = accountOf(figures);
    if (days.length === 0) {
      showDay(true);
    }
    showAccount(now);
    if (days.length > 0 && days[days.length - 1].day === now.day) {
      days[days.length - 1] = now;
    } else {
      days.push(now);
    }
    redraw();
  },

  /**
   * The record as the game read or stored it: a notice of a new high score given before it
   * stands no longer.
   * @param {import('./account.js').Record} now
   */
  record(now) {
    record = now;
    noticed = false;
    showRecord(record, noticed);
  },

  // The game told the player of a new high score today, to be saved.
  notice() {
    noticed = true;
    showRecord(record, noticed);
  },

  // A new game: a new account line and a new chart, drawn.
  reset() {
    days = [];
    noticed = false;
    showDay(false);
    byId('a-beaten').hidden = true;
    if (asTable) {
      showTable(false);
    }
    redraw();
  },
};
