// Where the account line and the chart stand: on a wide screen both sit beside the game, the
// account line above the how-to and the chart under it; on a narrow one the account line is above
// the terminal, and the chart, like the how-to, opens over it at a tap, one at a time, and gives
// the focus back to the game as it closes.

import {byId} from '../page/dom.js';

/**
 * @param {object} view
 * @param {() => void} view.redraw  the chart drawn again, where it is shown
 * @param {() => void} view.focusGame
 */
export function panelsIn({redraw, focusGame}) {
  // Asking the query again may cost a layout; its answer is kept, and changed when it changes.
  const wideQuery = window.matchMedia('(min-width: 900px)');
  let wide = wideQuery.matches;

  const chartShown = () => wide || document.body.classList.contains('chart-open');
  const helpShown = () => document.body.classList.contains('help-open');

  // The chart goes where the layout has room for it (the account line's place is the style's):
  // the page has it beside the game, and a narrow screen over the game, unseen until opened. It is
  // moved only where it is not: a move lays it out again.
  function place() {
    wide = wideQuery.matches;
    const chart = byId('chart');
    const chartIn = wide ? byId('side') : byId('screen');
    if (wide) {
      document.body.classList.remove('chart-open', 'help-open');
    }
    if (chart.parentElement !== chartIn) {
      chartIn.append(chart);
    }
    byId('chart-button').setAttribute('aria-expanded', String(chartShown()));
    byId('help-button').setAttribute('aria-expanded', String(helpShown()));
    redraw();
  }

  /** @param {boolean} open @param {boolean} [refocus] */
  function openChart(open, refocus = true) {
    document.body.classList.toggle('chart-open', open);
    byId('chart-button').setAttribute('aria-expanded', String(open));
    if (open) {
      openHelp(false, false);
      redraw();
      byId('chart-close').focus();
    } else if (refocus) {
      focusGame();
    }
  }

  /** @param {boolean} open @param {boolean} [refocus] */
  function openHelp(open, refocus = true) {
    document.body.classList.toggle('help-open', open);
    byId('help-button').setAttribute('aria-expanded', String(open));
    if (open) {
      openChart(false, false);
      byId('side').scrollTop = 0;
      byId('help-close').focus();
    } else if (refocus) {
      focusGame();
    }
  }

  wideQuery.addEventListener('change', place);
  byId('chart-button').addEventListener('click', () => openChart(!chartShown()));
  byId('chart-close').addEventListener('click', () => openChart(false));
  byId('help-button').addEventListener('click', () => openHelp(!helpShown()));
  byId('help-close').addEventListener('click', () => openHelp(false));
  byId('chart').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !wide) {
      openChart(false);
    }
  });
  byId('side').addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && helpShown()) {
      openHelp(false);
    }
  });

  return {
    chartShown,
    place,

    // The how-to, closed where it opened over the game (for the game that starts).
    closeHelp() {
      if (helpShown()) {
        openHelp(false, false);
      }
    },
  };
}
