// The chart's text form: the last days, a column each, the newest last, in #chart-table.

import {byId} from '../page/dom.js';
import {STOCK_COUNT, dateOf, dollars} from './figures.js';

const TABLE_DAYS = 5;

/**
 * @param {import('./figures.js').Account[]} days
 * @param {string[]} names  the stocks', in the order the game numbers them
 */
export function fillTable(days, names) {
  const table = byId('chart-table');
  const last = days.slice(-TABLE_DAYS);
  /** @param {string} tag @param {string} text @param {string} [scope] */
  const cell = (tag, text, scope) => {
    const made = document.createElement(tag);
    made.textContent = text;
    if (scope) {
      /** @type {HTMLTableCellElement} */ (made).scope = scope;
    }
    return made;
  };
  /** @param {string} head @param {string[]} cells */
  const row = (head, cells) => {
    const tr = document.createElement('tr');
    tr.append(cell('th', head, 'row'), ...cells.map((text) => cell('td', text)));
    return tr;
  };
  const header = document.createElement('tr');
  header.append(cell('td', ''), ...last.map((day) => cell('th', `Day ${day.day}, ${dateOf(day)}`,
                                                          'col')));
  const rows = [row('Cash', last.map((day) => dollars(day.money))),
                row('Owed', last.map((day) => dollars(day.loanOwed))),
                row('Cash less loan', last.map((day) => dollars(day.score))),
                row('Worth', last.map((day) => dollars(day.worth)))];
  for (let slot = 0; slot < STOCK_COUNT; slot += 1) {
    rows.push(row(`${slot + 1}.${names[slot] || ''}`, last.map((day) => {
      const held = day.held[slot] !== 0 ? `, ${day.held[slot]} held` : '';
      const bottomed = day.prices[slot] <= 0 ? ', bottomed out' : '';
      return `${dollars(day.prices[slot])}${held}${bottomed}`;
    })));
  }
  rows.push(row('Market', last.map((day) => (day.crashed ? 'crashed' : ''))));
  const head = document.createElement('thead');
  head.append(header);
  const body = document.createElement('tbody');
  body.append(...rows);
  table.replaceChildren(...(days.length === 0 ? [cell('caption', 'No day played yet')] : []),
                        head, body);
}
