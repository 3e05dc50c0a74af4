// Put after the game's glue by Emscripten (--extern-post-js) where the game's WebAssembly is a file
// of its own: the page's first script, it asks for that file as soon as it runs, and the first game
// compiles it as it comes in (page/wasm.js).
//
// Asked for once this small script has come, the WebAssembly comes in after xterm.js, the largest
// of the page's files, on a slow link that both share: the page sets up its terminal while the game
// still comes in, and little is left to do once its last byte is in. Asked for with the page's other
// files, it came in first, and all of the page's setting up waited for xterm.js's last byte. It is
// compiled no earlier than the first game asks for it: compiled as the page sets itself up, it
// cost the page's thread more.
(() => {
  const script = /** @type {HTMLScriptElement} */ (document.currentScript);
  // The hosted page names the file with a hash of its content.
  const url = new URL(script.dataset.wasm || 'stockgame.wasm', script.src).href;
  const response = fetch(url);
  response.catch(() => {});  // a failure is the game's to tell, once it asks
  createStockgame.wasm = {url, response};
})();
