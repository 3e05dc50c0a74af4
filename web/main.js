// The page, as it starts: a terminal (xterm.js) that shows what the game writes and hands it every
// key, fitted to its window; around it what a page's player expects: copy and paste, keys on a
// touch screen, a screen reader's view, the record kept in the browser, a word when saves can't
// work here, a new game at the end or at any time; and beside it the account line and the chart
// (view/). No game logic lives here: the game is its WebAssembly, and the page is its host.

import {byId} from './page/dom.js';
import {FONT_FAMILY, fitIn} from './page/fit.js';
import {gamesIn} from './page/game.js';
import {connectKeys} from './page/keys.js';
import {connectNewGame} from './page/new-game.js';
import {linkLater} from './page/offline.js';
import {connectPaste} from './page/paste.js';
import {readRecordAhead, whySavesFail} from './page/record.js';
import {connectReaderBox, rowByRow} from './page/spoken.js';
import {connectTouchKeys, focusGame, setUpTouchScreen, touch} from './page/touch.js';
import {askForGame} from './page/wasm.js';
import {view} from './view/view.js';

// The page is set up in a few turns, so that it answers while it loads; the terminal is opened in
// the turn that makes it, as a frame between them would lay out and paint the page once more for
// nothing seen (the terminal stays unseen until it is fitted to its box, so nothing moves once it
// is seen).
const aTurn = () => new Promise((resolve) => setTimeout(resolve, 0));

// As soon as this script runs, while xterm.js still comes (this script, the smaller, comes before
// it): the game's WebAssembly is asked for (page/wasm.js says why then), and the record's
// database opens and the record is read for the first game (on a busy machine the first open
// takes longer than the terminal's setup, and the game starts once it knows whether saves can
// work).
askForGame();
const savesChecked = whySavesFail();
readRecordAhead('scores.txt');

// xterm.js has run once the document is loaded.
const xtermRan = new Promise((ran) => {
  if (typeof Terminal === 'undefined') {
    document.addEventListener('DOMContentLoaded', () => ran(undefined), {once: true});
  } else {
    ran(undefined);
  }
});

async function start() {
  await xtermRan;
  setUpTouchScreen();

  // The chart goes to its place first (over the game, unseen, on a narrow screen): the terminal's
  // box is then as it will stay, for the font chosen for it.
  view.init({focusGame: () => focusGame(term)});

  const fit = fitIn(byId('terminal'));
  const term = new Terminal({
    ...fit.first(),
    fontFamily: FONT_FAMILY,
    convertEol: true,
    scrollback: 1000,
    screenReaderMode: rowByRow(),
  });
  const games = gamesIn(term, view);

  term.open(byId('terminal'));
  await aTurn();

  connectReaderBox(term);
  new ResizeObserver(() => fit.fit(term)).observe(byId('terminal'));
  fit.fit(term);
  byId('terminal').classList.add('fitted');
  if (!touch) {
    term.focus();  // once it is seen: what is unseen takes no focus
  }
  await aTurn();

  connectTouchKeys(term);
  connectKeys(term, games.typed);
  connectPaste(term, games.paste);
  connectNewGame(games, () => {
    view.closeHelp();
    games.newGame();
    focusGame(term);
  });

  // Once the welcome is on the screen (once the game waits, the terminal has read all it wrote,
  // and a frame has drawn it), the how-to, out of sight under the game on a narrow screen, is laid
  // out, and the icons, the manifest and the worker that keeps the page offline come.
  const drawn = games.waiting().then(() => new Promise((done) => {
    term.write('', () => requestAnimationFrame(() => setTimeout(done, 0)));
  }));
  drawn.then(() => byId('side').classList.remove('later'));
  linkLater(drawn);

  const why = await savesChecked;
  if (why) {
    const notice = byId('notice');
    notice.textContent = `High scores can't be saved here: ${why}. The game plays all the same.`;
    notice.hidden = false;
  }
  games.newGame();
}

start().catch((error) => console.error('stockgame: the page could not start:', error));
