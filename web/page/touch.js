// A touch screen's play: the keys under the terminal play; the phone's own keyboard comes up only
// when asked for (a tap on the terminal, or the keyboard key), not at load, and goes down once a
// high score's name is taken.

import {byId} from './dom.js';

export const touch = window.matchMedia('(pointer: coarse)').matches || navigator.maxTouchPoints > 0;

// The page marked for a touch screen, where its keys show. A phone's keyboard may cover the bottom
// of the window without making the page smaller (Safari does so; Chrome does, but for the
// viewport's interactive-widget): the page is then fitted to the part still seen, so that the
// terminal and the keys stay above the keyboard. No keyboard is up as the page loads.
export function setUpTouchScreen() {
  if (touch) {
    document.documentElement.classList.add('touch');
  }
  const viewport = window.visualViewport;
  if (!viewport) {
    return;
  }
  // Set only while covered: a change of the root's style makes the whole page's style anew.
  viewport.addEventListener('resize', () => {
    const root = document.documentElement.style;
    if (window.innerHeight - viewport.height > 1) {
      root.setProperty('--seen', `${viewport.height}px`);
      window.scrollTo(0, 0);
    } else if (root.getPropertyValue('--seen')) {
      root.removeProperty('--seen');
    }
  });
}

/**
 * The focus back to the game, as a panel closes or a new game starts: the terminal takes the
 * keys, except on a touch screen, where its box takes the focus so that the phone's keyboard does
 * not come up with it (the keys under the game play it).
 * @param {Terminal} term
 */
export function focusGame(term) {
  if (touch) {
    byId('terminal').focus();
  } else {
    term.focus();
  }
}

/** @param {Terminal} term */
const keyboardUp = (term) => !!term.textarea && document.activeElement === term.textarea;

/**
 * The keys under the game, and the key that brings up the phone's own keyboard, for a name: up
 * while the terminal has the focus, down when it has not. The key says which.
 * @param {Terminal} term
 */
export function connectTouchKeys(term) {
  for (const button of byId('keys').querySelectorAll('button[data-keys]')) {
    // Pressed without taking the focus, so the phone's keyboard stays as it is.
    button.addEventListener('pointerdown', (event) => event.preventDefault());
    button.addEventListener('click', () => term.input(/** @type {HTMLElement} */ (button).dataset.keys || ''));
  }
  const keyboardKey = byId('keyboard-key');
  keyboardKey.addEventListener('pointerdown', (event) => event.preventDefault());
  keyboardKey.addEventListener('click', () => {
    if (keyboardUp(term)) {
      term.blur();
    } else {
      term.focus();
    }
  });
  const showKeyboardState = () => keyboardKey.setAttribute('aria-pressed', String(keyboardUp(term)));
  term.textarea?.addEventListener('focus', showKeyboardState);
  term.textarea?.addEventListener('blur', showKeyboardState);
}

/**
 * The name is taken: the phone's keyboard, brought up for it, goes down.
 * @param {Terminal} term
 */
export function nameTaken(term) {
  if (touch && keyboardUp(term)) {
    term.blur();
  }
}
