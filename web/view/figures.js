// The game's figures as the account line, the chart and the table write them. Every figure is the
// game's own (src/platform/web/watcher.cpp tells them): nothing here works out a rule of its own.

export const STOCK_COUNT = 12;
const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];

/**
 * The account the game tells as each day's menu opens and after each command.
 * @typedef {object} Account
 * @property {number} moment  what it is told after (game::Moment in src/game/watcher.hpp)
 * @property {number} day
 * @property {number} monthDay
 * @property {number} month
 * @property {number} year
 * @property {number} money
 * @property {number} loanOwed
 * @property {number} monthlyPay
 * @property {number} score  cash less loan
 * @property {number} worth
 * @property {boolean} crashed  the market crashed today
 * @property {number[]} prices  each stock's, in the order the game numbers them
 * @property {number[]} changes
 * @property {number[]} held
 */

/**
 * The figures in the order the game sends them (watcher.cpp).
 * @param {number[]} figures
 * @returns {Account}
 */
export function accountOf(figures) {
  const [moment, day, monthDay, month, year, money, loanOwed, monthlyPay, score, worth,
         crashed] = figures;
  const at = 11;
  return {
    moment, day, monthDay, month, year, money, loanOwed, monthlyPay, score, worth,
    crashed: crashed !== 0,
    prices: figures.slice(at, at + STOCK_COUNT),
    changes: figures.slice(at + STOCK_COUNT, at + 2 * STOCK_COUNT),
    held: figures.slice(at + 2 * STOCK_COUNT, at + 3 * STOCK_COUNT),
  };
}

/** @param {number} value */
export const dollars = (value) => `$${value}`;

/** @param {Account} day */
export const dateOf = (day) => `${MONTHS[day.month - 1] || '?'} ${day.monthDay}, ${day.year}`;

/**
 * A text written only when it changes: each write costs the page a layout.
 * @param {Node} node
 * @param {string} text
 */
export function setText(node, text) {
  if (node.textContent !== text) {
    node.textContent = text;
  }
}
