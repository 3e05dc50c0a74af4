// The game's WebAssembly where it is a file of its own (the page's, the hosted page's): asked for
// as the page's script runs (the glue names it: game-file.js), compiled by the first game as it
// comes in, and instantiated from that one module by each game after it. In the page in one file
// it is inside the glue, which compiles it for each game.
//
// On a slow link the browser shares the link among all it has asked for. Asked for with the
// page's other files, the WebAssembly came in before xterm.js, the largest, and all the page's
// setting up waited for xterm.js's last byte. Asked for as the page's script runs, the last of
// the page's own code to come before xterm.js, it comes in last, with xterm.js still coming for
// more than the round trip its answer takes (the link is never idle), and the later it is asked
// for, the more of the link xterm.js has to itself: the terminal is set up while the game comes
// in, and little is left to do once its last byte is in. It is compiled no earlier than the first
// game asks for it: compiled as the page sets itself up, it cost the page's thread more.

/** @type {Promise<WebAssembly.Module> | null} */
let compiled = null;

/**
 * A fresh instance of the game.
 * @param {{url: string, response?: Promise<Response>}} wasm
 * @param {WebAssembly.Imports} imports
 * @returns {Promise<WebAssembly.Instance>}
 */
function instance(wasm, imports) {
  if (compiled) {
    return compiled.then((module) => WebAssembly.instantiate(module, imports));
  }
  const fetched = wasm.response ?? fetch(wasm.url);
  wasm.response = undefined;  // a response is read once
  const first = fetched.then(async (response) => {
    if (!response.ok) {
      throw new Error(`${wasm.url}: HTTP ${response.status}`);
    }
    try {
      return await WebAssembly.instantiateStreaming(response, imports);
    } catch (error) {
      if (!(error instanceof TypeError)) {
        throw error;
      }
      // A server that does not call it application/wasm: fetched again, and compiled from its bytes.
      const bytes = await (await fetch(wasm.url)).arrayBuffer();
      return WebAssembly.instantiate(bytes, imports);
    }
  });
  compiled = first.then((result) => result.module);
  compiled.catch(() => {
    compiled = null;  // the next game asks for the file again
  });
  return first.then((result) => result.instance);
}

/** Asks for the game's WebAssembly, where it is a file of its own. */
export function askForGame() {
  const wasm = createStockgame.wasm;
  if (wasm && !wasm.response) {
    wasm.response = fetch(wasm.url);
    wasm.response.catch(() => {});  // a failure is the game's to tell, once it asks
  }
}

/**
 * What the glue calls to instantiate the game (its Module.instantiateWasm), where the WebAssembly
 * is a file of its own; where it is inside the glue, nothing, and the glue instantiates it itself.
 * @param {(error: unknown) => void} failed
 * @returns {((imports: WebAssembly.Imports,
 *             ready: (instance: WebAssembly.Instance) => void) => object) | undefined}
 */
export function instantiateWasm(failed) {
  const wasm = createStockgame.wasm;
  if (!wasm) {
    return undefined;
  }
  return (imports, ready) => {
    instance(wasm, imports).then(ready).catch(failed);
    return {};  // its exports are the instance's, once ready
  };
}
