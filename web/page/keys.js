// The terminal's keys as a page's: copy as on any page, Tab out of the terminal and back, Ctrl and
// a letter read from the letter, and a printable key Safari sends with no input event handed on
// all the same. Every key the terminal takes goes to `typed`, once.

/**
 * @param {Terminal} term
 * @param {(data: string) => void} typed
 */
export function connectKeys(term, typed) {
  // Copy and paste as on any page: with text selected, Ctrl+C (Cmd+C) copies it; Ctrl+V (Cmd+V)
  // is left to the browser, whose paste the page hands on as typed keys (paste.js). Ctrl+C with
  // nothing selected stays the terminal's interrupt.
  //
  // Tab and Shift+Tab move the focus, as on any page, out of the terminal and back: the game never
  // needs a tab (a space separates words as well), and a terminal that kept them would trap the
  // keyboard in it.
  term.attachCustomKeyEventHandler((event) => {
    if (event.key === 'Tab' && !event.ctrlKey && !event.altKey && !event.metaKey) {
      return false;
    }
    if (event.type !== 'keydown' || !(event.ctrlKey || event.metaKey) || event.altKey) {
      return true;
    }
    const key = event.key.toLowerCase();
    if (key === 'c' && term.hasSelection()) {
      if (navigator.clipboard && navigator.clipboard.writeText) {
        navigator.clipboard.writeText(term.getSelection()).catch(() => {});
      }
      return false;  // and the browser's own copy, which xterm.js fills with the selection
    }
    if (key === 'v') {
      return false;
    }
    // Ctrl and a letter is read from the letter, not from the key's code, which xterm.js goes by:
    // Safari on an iPad gives Ctrl+C from a hardware keyboard the code of Enter (13).
    if (event.ctrlKey && !event.metaKey && !event.shiftKey && /^[a-z]$/.test(key) &&
        event.keyCode !== key.toUpperCase().charCodeAt(0)) {
      event.preventDefault();
      term.input(String.fromCharCode(key.charCodeAt(0) - 96));
      return false;
    }
    return true;
  });

  // A printable key that comes with neither a keypress nor an input event (Safari does so with
  // Shift on some layouts and input methods) never reaches the game through xterm.js, which waits
  // for one of them: the key itself is handed on when it is let go, if nothing came of it by then.
  // Should its input event come later still, that is dropped, so the key counts once. Listened to
  // on the way down to xterm.js's own text box, so before xterm.js.
  /** @type {{key: string, code: string, handedOn: boolean} | null} */
  let unanswered = null;  // the last printable key pressed
  const element = /** @type {HTMLElement} */ (term.element);
  element.addEventListener('keydown', (event) => {
    const printable = [...event.key].length === 1 && event.key >= ' ' && event.key !== '\x7f';
    unanswered = printable && !event.ctrlKey && !event.metaKey && !event.altKey &&
        !event.isComposing ? {key: event.key, code: event.code, handedOn: false} : null;
  }, true);
  element.addEventListener('compositionstart', () => {
    unanswered = null;  // an input method's: its text comes at its end
  }, true);
  element.addEventListener('keyup', (event) => {
    if (unanswered && !unanswered.handedOn && event.code === unanswered.code) {
      unanswered.handedOn = true;
      typed(unanswered.key);
    }
  }, true);
  element.addEventListener('input', (event) => {
    const data = /** @type {InputEvent} */ (event).data;
    if (unanswered && unanswered.handedOn && data === unanswered.key) {
      unanswered = null;
      event.stopPropagation();
    }
  }, true);
  term.onData((data) => {
    if (unanswered && !unanswered.handedOn) {
      unanswered = null;  // xterm.js answered the key
    }
    typed(data);
  });
}
