// The computer player's thinking, off the page's thread: the engine's own module answers each position
// the game posts, one at a time, in the order they came.
"use strict";

importScripts("viivaruutu-engine.js");

const ready = createViivaruutuEngine();

onmessage = (event) => {
  ready.then((engine) => {
    const { id, run, cells, width, height, player, level, seedHigh, seedLow } = event.data;
    const at = engine._malloc(cells.length);
    engine.HEAPU8.set(cells, at);
    const packed = engine._vv_engine_choose(at, width, height, player, level, seedHigh, seedLow);
    engine._free(at);
    postMessage(packed < 0 ? { id, run, x: -1, y: -1 } : { id, run, x: packed & 255, y: packed >> 8 });
  });
};
