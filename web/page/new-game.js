// A new game: from the end (its button; Enter, game.js), and at any time from the how-to's New
// game, asked first while a game is under way, since it would be lost; and leaving the page asks
// first too, while a game is under way.

import {byId} from './dom.js';

/**
 * @param {ReturnType<typeof import('./game.js').gamesIn>} games
 * @param {() => void} startAgain  a new game, with the page made ready for it
 */
export function connectNewGame(games, startAgain) {
  byId('new-game').addEventListener('click', startAgain);

  const throwAway = () => {
    games.throwAway();
    startAgain();
  };
  const ask = /** @type {HTMLDialogElement} */ (byId('new-game-dialog'));
  byId('new-game-any').addEventListener('click', () => {
    if (!games.underWay()) {
      startAgain();
    } else if (typeof ask.showModal === 'function') {
      ask.returnValue = '';
      ask.showModal();
    } else if (window.confirm(byId('new-game-question').textContent || '')) {
      throwAway();
    }
  });
  ask.addEventListener('close', () => {
    if (ask.returnValue === 'end') {
      throwAway();
    }
  });

  window.addEventListener('beforeunload', (event) => {
    if (games.underWay()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
}
