// The browser's paste, taken from it: the page hands the text on to the game a slice at a time
// (input.js), and the browser is kept from also putting it into the terminal's hidden text box,
// which costs it seconds for a long one.

/**
 * @param {Terminal} term
 * @param {(text: string) => void} paste
 */
export function connectPaste(term, paste) {
  /** @type {HTMLElement} */ (term.element).addEventListener('paste', (event) => {
    // A paste event that carries no clipboard is a script's (an audit's probe of the text box,
    // which a page that cancels every paste fails): nothing to hand on, and nothing to cancel.
    if (!event.clipboardData) {
      return;
    }
    event.preventDefault();
    event.stopPropagation();
    paste(event.clipboardData.getData('text/plain'));
  }, true);
}
