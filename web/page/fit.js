// The terminal fitted to its box: the largest font at which 80 columns and a typical day's screen
// fit, each row as tall as the font's line, and as many columns (at most 80) and rows as fit at
// that font; long lines wrap.

export const MAX_COLUMNS = 80;
export const DAY_ROWS = 42;  // a typical day's screen, which the window shows whole where it can
const MIN_FONT = 12;
const MAX_FONT = 24;
const FIRST_FONT = 14;
const MIN_COLUMNS = 20;
const MIN_ROWS = 8;
// xterm.js's own choice, with Courier New named as fonts name it: a Linux desktop then takes its
// stand-in (Liberation Mono) before a courier whose line gap leaves two rows fewer.
export const FONT_FAMILY = '"Courier New", courier, monospace';

/** @typedef {{width: number, height: number}} Size */
/**
 * What the terminal is made with: its font, line height, columns and rows.
 * @typedef {{fontSize: number, lineHeight?: number, cols: number, rows: number}} Geometry
 */

/**
 * The fit of the terminal in `box` (its element, which the terminal opens in).
 * @param {HTMLElement} box
 */
export function fitIn(box) {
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
  box.append(probe);

  const ratio = () => window.devicePixelRatio || 1;

  // Each size is measured once for each device pixel ratio (a zoom changes it): a measure
  // costs a layout, and a fit asks for the same few sizes again.
  /** @type {Map<string, Size>} */
  const lines = new Map();
  /** @param {number} font */
  function lineAt(font) {
    const key = `${font}@${ratio()}`;
    let line = lines.get(key);
    if (!line) {
      probe.style.fontSize = `${font}px`;
      const measured = probe.getBoundingClientRect();
      line = {width: measured.width / PROBE_LENGTH, height: measured.height};
      lines.set(key, line);
    }
    return line;
  }

  // The room for the terminal's cells: its box, less its padding and its scroll bar.
  /** @param {number} bar */
  function room(bar) {
    const style = getComputedStyle(box);
    return {
      width: box.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - bar,
      height: box.clientHeight - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom),
    };
  }

  // The largest font (from MIN_FONT up) at which 80 columns and a typical day fit the room. Lines
  // grow with the font, near enough in proportion for a first guess from a courier's usual cell
  // (0.6 of the font wide, 1.13 high), which the sizes beside it then settle: each size measured
  // costs the page a font of that size (on Linux, a call to the browser for it).
  const GUESSED_CELL = {width: 0.6, height: 1.13};
  /** @param {Size} space */
  function fontFor(space) {
    /** @param {number} size */
    const fits = (size) => {
      // Every courier's advance is 0.6 of its size (rounded to whole device pixels, never less
      // than 0.55 from 12 px up), and no line box is less than the size: a size that can't fit is
      // not measured (a measure costs a font).
      if (size * GUESSED_CELL.width * MAX_COLUMNS > space.width * 1.1 || size * DAY_ROWS > space.height) {
        return false;
      }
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
  /** @param {number} font */
  const rowNeeded = (font) => Math.ceil(lineAt(font).height * ratio() - 0.001);

  // xterm.js makes a row as tall as its own measure of a character, in whole device pixels, times
  // its line height, rounded down: the line height that makes a row of `measured` pixels up to
  // the `needed` ones, half a pixel more keeping the rounding down from falling short.
  /** @param {number} measured @param {number} needed */
  const lineHeightFrom = (measured, needed) =>
    (measured > 0 && measured < needed ? (needed + 0.5) / measured : 1);

  // xterm.js's measure of a character's height at `font`, in device pixels: a canvas's font
  // metrics where the browser has them, else a line of text as the probe's.
  /** @param {number} font */
  function charRow(font) {
    let height = 0;
    try {
      const metrics = /** @type {OffscreenCanvasRenderingContext2D} */ (
        new OffscreenCanvas(1, 1).getContext('2d'));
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
    const test = document.createElement('div');
    test.style.cssText =
        'position: absolute; visibility: hidden; overflow-y: scroll; width: 50px; height: 50px';
    box.append(test);
    const width = test.offsetWidth - test.clientWidth;
    test.remove();
    return width;
  }

  /**
   * A cell as xterm.js has laid out its rows.
   * @param {Terminal} term
   */
  function laidOutCell(term) {
    const screen = term.element?.querySelector('.xterm-screen');
    const laid = screen ? screen.getBoundingClientRect() : {width: 0, height: 0};
    return {width: laid.width / term.cols, height: laid.height / term.rows};
  }

  // Each row as tall as the font's line box, in whole device pixels: xterm.js makes a row as tall
  // as its own measure of the font, times its line height, which is set to make up the rest.
  /** @param {Terminal} term @param {number} font */
  function wholeRows(term, font) {
    const needed = rowNeeded(font);
    const row = () => Math.round(laidOutCell(term).height * ratio());
    if (row() === needed) {
      return;  // as made, or as the last fit left it
    }
    term.options.lineHeight = 1;
    term.options.lineHeight = lineHeightFrom(row(), needed);
  }

  // The terminal's scroll bar stands beside its last column, never over it: the terminal is as
  // wide as its columns and the bar together. A bar that only shows over the text while it
  // scrolls (a phone's) takes no room.
  /** @param {Terminal} term */
  function scrollBarWidth(term) {
    const viewport = /** @type {HTMLElement | null | undefined} */ (
      term.element?.querySelector('.xterm-viewport'));
    return viewport ? viewport.offsetWidth - viewport.clientWidth : 0;
  }

  let fittedTo = '';  // the room and pixel ratio of the last fit

  return {
    /**
     * The terminal is made at the font, line height, columns and rows it will be fitted to, so
     * that it lays out its rows once as it loads; the fit once it is open then finds all as it
     * should be, or mends what was guessed wrong.
     * @returns {Geometry}
     */
    first() {
      const space = room(barWidth());
      if (!(space.width > 0 && space.height > 0)) {
        return {fontSize: FIRST_FONT, cols: MAX_COLUMNS, rows: DAY_ROWS};
      }
      const font = fontFor(space);
      const needed = rowNeeded(font);
      return {
        fontSize: font,
        lineHeight: lineHeightFrom(charRow(font), needed),
        cols: Math.max(MIN_COLUMNS, Math.min(MAX_COLUMNS, Math.floor(space.width / lineAt(font).width))),
        rows: Math.max(MIN_ROWS, Math.floor(space.height / (needed / ratio()))),
      };
    },

    /**
     * The open terminal fitted to the box as it is now.
     * @param {Terminal} term
     */
    fit(term) {
      const bar = scrollBarWidth(term);
      const padding = `${bar}px`;
      if (term.element && term.element.style.paddingRight !== padding) {
        term.element.style.paddingRight = padding;  // a change of style costs a layout
      }
      const space = room(bar);
      if (space.width <= 0 || space.height <= 0) {
        return;
      }
      // The room of the last fit, at its pixel ratio, is fitted as it was (as when a resize
      // observer first reports the box just fitted).
      const fitting = `${space.width}x${space.height}@${ratio()}`;
      if (fitting === fittedTo) {
        return;
      }
      const font = fontFor(space);
      term.options.fontSize = font;
      wholeRows(term, font);
      const cell = laidOutCell(term);
      if (!(cell.width > 0 && cell.height > 0)) {
        return;
      }
      const cols = Math.max(MIN_COLUMNS, Math.min(MAX_COLUMNS, Math.floor(space.width / cell.width)));
      const rows = Math.max(MIN_ROWS, Math.floor(space.height / cell.height));
      if (cols !== term.cols || rows !== term.rows) {
        term.resize(cols, rows);
      }
      fittedTo = fitting;
    },
  };
}
