// Put after the game's glue by Emscripten (--extern-post-js) where the game's WebAssembly is a file
// of its own: that file's address, for the page's script to ask for as it runs (page/wasm.js).
(() => {
  const script = /** @type {HTMLScriptElement} */ (document.currentScript);
  // The hosted page names the file with a hash of its content.
  createStockgame.wasm = {url: new URL(script.dataset.wasm || 'stockgame.wasm', script.src).href};
})();
