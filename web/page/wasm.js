// The game's WebAssembly where it is a file of its own (the page's, the hosted page's): asked for
// as the glue ran (fetch-game.js), compiled by the first game as it comes in, and instantiated from
// that one module by each game after it. In the page in one file it is inside the glue, which
// compiles it for each game.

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
