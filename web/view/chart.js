// The chart of the days played: cash less loan in a panel above, the prices (every stock's, or the
// one chosen) in a panel below, the days the market crashed marked across both. It is laid out
// in CSS pixels at the size the page gives it, so that its words are the size of the page's own
// and grow with a zoom.

import {byId} from '../page/dom.js';
import {STOCK_COUNT, setText} from './figures.js';

/** @typedef {import('./figures.js').Account} Account */

// Each at least 4.5 times as light as the chart's ground, as small text needs to be read.
export const COLOURS = ['#4e9cf5', '#f5a623', '#b8e986', '#f78fb3', '#50e3c2', '#d65cf0', '#f8e71c',
                        '#ff6b4a', '#9aa4ff', '#7ed321', '#e0b0ff', '#c8c8c8'];
// Before it has a size (unseen), this one.
const UNSEEN_SIZE = {width: 320, height: 180};
const SVG = 'http://www.w3.org/2000/svg';
// A single day is a dot.
const DOT = 'm-3 0a3 3 0 1 0 6 0a3 3 0 1 0 -6 0';

/** @param {number} count @param {string} word */
const plural = (count, word) => `${count} ${word}${count === 1 ? '' : 's'}`;

/**
 * @param {Element} node
 * @param {Record<string, string | number>} attributes
 */
function setAttributes(node, attributes) {
  for (const [name, value] of Object.entries(attributes)) {
    node.setAttribute(name, String(value));
  }
}

/**
 * @param {string} tag
 * @param {Record<string, string | number>} attributes
 */
function element(tag, attributes = {}) {
  const made = document.createElementNS(SVG, tag);
  setAttributes(made, attributes);
  return made;
}

/**
 * At most one point for each unit of width: every day while they fit, then evenly spaced days,
 * the last always among them.
 * @param {Account[]} days
 * @param {number} room
 */
function shownDays(days, room) {
  if (days.length <= room) {
    return days;
  }
  const step = days.length / room;
  const picked = [];
  for (let i = 0; i < room - 1; i += 1) {
    picked.push(days[Math.floor(i * step)]);
  }
  picked.push(days[days.length - 1]);
  return picked;
}

/**
 * The drawing's parts, made once and changed in place: a frame, two figures on its axis and a
 * path for each line of a panel; one path for every crash mark, one for every bottomed-out dot.
 * @param {SVGElement} svg
 */
function makeParts(svg) {
  /** @param {Record<string, string>} attributes */
  const text = (attributes) => svg.appendChild(element('text', attributes));
  /** @param {Record<string, string>} attributes */
  const path = (attributes) => svg.appendChild(element('path', attributes));
  const crashes = path({class: 'crash'});
  /** @param {string} label @param {number} lines */
  const panelParts = (label, lines) => {
    const title = text({class: 'label'});
    title.textContent = label;
    return {
      label: title,
      frame: svg.appendChild(element('rect', {class: 'frame'})),
      high: text({class: 'axis', 'text-anchor': 'end'}),
      low: text({class: 'axis', 'text-anchor': 'end'}),
      zero: path({class: 'zero'}),
      lines: Array.from({length: lines}, (_, i) => path({class: 'series', stroke: lines === 1 ?
                                                                           '#3c3' : COLOURS[i]})),
    };
  };
  const score = panelParts('Cash less loan', 1);
  const prices = panelParts('Prices', STOCK_COUNT);
  return {
    crashes, score, prices,
    bottomed: path({class: 'bottomed'}),
    first: text({class: 'axis'}),
    last: text({class: 'axis', 'text-anchor': 'end'}),
  };
}
/** @typedef {ReturnType<typeof makeParts>} Parts */
/** @typedef {Parts['score']} PanelParts */
/** @typedef {{width: number, height: number, font: number}} DrawingSize */
/** @typedef {{top: number, bottom: number}} Band */
/** @typedef {{left: number, right: number, score: Band, prices: Band, line: number}} Layout */

/**
 * Where the panels stand: the score's a third of the height, the prices' the rest, each under
 * its name, and the days' numbers under both; `left` is the room for the axis's figures.
 * @param {DrawingSize} size
 * @param {number} left
 * @returns {Layout}
 */
function layout(size, left) {
  const line = Math.ceil(size.font * 1.25);
  const room = Math.max(40, size.height - 3 * line - 8);
  const score = {top: line, bottom: line + Math.round(room / 3)};
  const prices = {top: score.bottom + line + 4, bottom: size.height - line - 4};
  return {left, right: size.width - 4, score, prices, line};
}

/**
 * The room left of the frames for the longest figure the axis may show, the highest or the
 * lowest of `stocks`' prices and the score on any day (digits are about 0.6 of the font wide in
 * every sans-serif face).
 * @param {Account[]} days
 * @param {DrawingSize} size
 * @param {number[]} stocks
 */
function axisRoom(days, size, stocks) {
  let low = 0;
  let high = 0;
  for (const day of days) {
    for (const figure of [day.score, ...stocks.map((slot) => day.prices[slot])]) {
      low = Math.min(low, figure);
      high = Math.max(high, figure);
    }
  }
  const longest = Math.max(String(low).length, String(high).length);
  return Math.ceil(longest * size.font * 0.62) + 8;
}

/**
 * Draws `series` (each a figure for every day shown, or null for a line not drawn) into the
 * panel's parts, in the frame `box` of the layout `at`; returns where each day stands and where
 * a figure does.
 * @param {PanelParts} part
 * @param {Account[]} shown
 * @param {Layout} at
 * @param {Band} box
 * @param {(number[] | null)[]} series
 */
function panel(part, shown, at, box, series) {
  let low = Infinity;
  let high = -Infinity;
  for (const values of series) {
    for (const value of values || []) {
      low = Math.min(low, value);
      high = Math.max(high, value);
    }
  }
  // The highest and the lowest figure drawn; one, where every day's is the same.
  const flat = high === low;
  const top = flat ? high + 1 : high;
  const bottom = flat ? low - 1 : low;
  const first = shown[0].day;
  const last = shown[shown.length - 1].day;
  /** @param {number} day */
  const x = (day) => (last === first ? (at.left + at.right) / 2
                                    : at.left + (at.right - at.left) * (day - first) / (last - first));
  /** @param {number} value */
  const y = (value) => box.bottom - (box.bottom - box.top) * (value - bottom) / (top - bottom);
  setAttributes(part.label, {x: at.left, y: box.top - 5});
  setAttributes(part.frame, {x: at.left, y: box.top, width: at.right - at.left, height: box.bottom - box.top});
  setText(part.high, String(high));
  setAttributes(part.high, {x: at.left - 4, y: flat ? y(high) + at.line / 3 : box.top + at.line * 0.7});
  setText(part.low, flat ? '' : String(low));
  setAttributes(part.low, {x: at.left - 4, y: box.bottom});
  part.zero.setAttribute('d', bottom < 0 && top > 0 ? `M${at.left} ${y(0)}H${at.right}` : '');
  const dot = shown.length === 1 ? DOT : '';
  series.forEach((values, i) => {
    part.lines[i].setAttribute('d', values ? values.map((value, n) =>
        `${n ? 'L' : 'M'}${x(shown[n].day).toFixed(1)} ${y(value).toFixed(1)}`).join('') + dot : '');
  });
  return {x, y};
}

/**
 * The chart, drawn in the page's #chart-svg and its key in #chart-legend.
 */
export function chartIn() {
  const svg = /** @type {SVGElement} */ (/** @type {unknown} */ (byId('chart-svg')));
  const legend = byId('chart-legend');
  /** @type {Parts | null} */
  let parts = null;
  let drawnSize = UNSEEN_SIZE;

  // The drawing's size as laid out, in CSS pixels, and the size of its words.
  /** @returns {DrawingSize} */
  function drawingSize() {
    const box = svg.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) {
      drawnSize = {width: Math.round(box.width), height: Math.round(box.height)};
    }
    const font = parseFloat(getComputedStyle(svg.querySelector('text') || svg).fontSize) || 12;
    return {...drawnSize, font};
  }

  /**
   * @param {Account[]} days  one entry a day played: the last account told that day
   * @param {string[]} names  the stocks', in the order the game numbers them
   * @param {string} chosen  the stock chosen, by its slot, or 'all'
   */
  return function draw(days, names, chosen) {
    if (days.length === 0) {
      svg.replaceChildren();
      parts = null;
      legend.replaceChildren();
      delete legend.dataset.shown;
      svg.setAttribute('aria-label', 'No day played yet');
      return;
    }
    parts = parts || makeParts(svg);
    const size = drawingSize();
    svg.setAttribute('viewBox', `0 0 ${size.width} ${size.height}`);
    const stocks = chosen === 'all' ? [...Array(STOCK_COUNT).keys()] : [Number(chosen)];
    const at = layout(size, axisRoom(days, size, stocks));
    const shown = shownDays(days, Math.max(2, Math.floor(at.right - at.left)));
    const {x} = panel(parts.score, shown, at, at.score, [shown.map((day) => day.score)]);
    const prices = panel(parts.prices, shown, at, at.prices, [...Array(STOCK_COUNT).keys()].map(
        (slot) => (stocks.includes(slot) ? shown.map((day) => day.prices[slot]) : null)));
    setText(parts.prices.label, chosen === 'all' ? 'Prices' : `Price of ${names[stocks[0]] || ''}`);
    // The days the market crashed, and the stocks that bottomed out on them.
    let crashes = '';
    let bottomed = '';
    for (const day of shown) {
      if (!day.crashed) {
        continue;
      }
      const dayAt = x(day.day).toFixed(1);
      crashes += `M${dayAt} ${at.score.top}V${at.prices.bottom}`;
      if (stocks.some((slot) => day.prices[slot] <= 0)) {
        bottomed += `M${dayAt} ${prices.y(0).toFixed(1)}${DOT}`;
      }
    }
    parts.crashes.setAttribute('d', crashes);
    parts.bottomed.setAttribute('d', bottomed);
    // The days' numbers under the frames: the first and the last, or the one.
    const one = shown.length === 1;
    setText(parts.first, one ? '' : `day ${shown[0].day}`);
    setText(parts.last, `day ${shown[shown.length - 1].day}`);
    parts.first.setAttribute('x', String(at.left));
    parts.last.setAttribute('x', String(one ? x(shown[0].day) : at.right));
    parts.last.setAttribute('text-anchor', one ? 'middle' : 'end');
    for (const label of [parts.first, parts.last]) {
      label.setAttribute('y', String(size.height - 4));
    }
    const key = stocks.map((slot) => `${slot + 1}.${names[slot] || ''}`).join('|');
    if (legend.dataset.shown !== key) {
      legend.dataset.shown = key;
      legend.replaceChildren(...stocks.map((slot) => {
        const entry = document.createElement('span');
        entry.style.color = COLOURS[slot];
        entry.textContent = `${slot + 1}.${names[slot] || ''}`;
        return entry;
      }));
    }
    const crashCount = days.filter((day) => day.crashed).length;
    svg.setAttribute('aria-label', `Cash less loan and ${chosen === 'all' ? 'the prices' :
        `the price of ${names[stocks[0]] || ''}`} over ${plural(days.length, 'day')}, from day ` +
        `${days[0].day} to day ${days[days.length - 1].day}; the market crashed on ${crashCount} ` +
        'of them. The table gives the last days.');
  };
}
