// What the page's classic scripts put on the window before its own code runs: xterm.js's
// terminal, and the game's glue (Emscripten's, built with -sMODULARIZE; CMakeLists.txt).

declare const Terminal: typeof import('@xterm/xterm').Terminal;
type Terminal = import('@xterm/xterm').Terminal;

/** A fresh instance of the game, given what the glue reads (-sINCOMING_MODULE_JS_API). */
declare function createStockgame(module: {
  host: object;
  instantiateWasm?: (imports: WebAssembly.Imports,
                     ready: (instance: WebAssembly.Instance) => void) => object;  // wasm.js
  print: (text: string) => void;
  printErr: (text: string) => void;
  onExit: (code: number) => void;
  onAbort: (what: unknown) => void;
}): Promise<unknown>;

declare namespace createStockgame {
  /** Where the game's WebAssembly is a file of its own: its address (game-file.js), and the
   * page's fetch of it until a game reads it (page/wasm.js). */
  let wasm: {url: string, response?: Promise<Response>} | undefined;
}
