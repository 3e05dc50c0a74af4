// The account line, always in view: the date and day, cash, what is owed, worth, the monthly pay
// where there is one, and the record, flagged while the game's notice of a new high score stands.
// Before the first day, and in a new game until its first, the line has the record alone.

import {byId} from '../page/dom.js';
import {dateOf, dollars, setText} from './figures.js';

/** @typedef {{score: number, name: string, days: number}} Record */

/** @param {string} id @param {string} text */
const show = (id, text) => setText(byId(id), text);

/** @param {boolean} shown */
export function showDay(shown) {
  for (const item of document.querySelectorAll('#account .day')) {
    /** @type {HTMLElement} */ (item).hidden = !shown;
  }
  if (!shown) {
    byId('a-salary-item').hidden = true;
  }
}

/** @param {import('./figures.js').Account} now */
export function showAccount(now) {
  show('a-date', dateOf(now));
  show('a-day', `day ${now.day}`);
  show('a-cash', dollars(now.money));
  show('a-owed', dollars(now.loanOwed));
  show('a-worth', dollars(now.worth));
  show('a-salary', `${dollars(now.monthlyPay)} a month`);
  byId('a-salary-item').hidden = !(now.monthlyPay > 0);
}

/**
 * @param {Record | null} record  as the game last read or stored it
 * @param {boolean} noticed  the game's notice of a new high score stands
 */
export function showRecord(record, noticed) {
  show('a-record', record ? `${dollars(record.score)} by ${record.name} in ${record.days} days` : '');
  byId('a-beaten').hidden = !noticed;
}
